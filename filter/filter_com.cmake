# The filter's COM classes (Windows only).
