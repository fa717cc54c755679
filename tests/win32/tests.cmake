# Windows-only tests: the COM classes in real DirectShow graphs under Wine, and
# the built module through LoadLibrary and COM.
vk_add_tests(win32 vk_filter vk_base ole32 oleaut32 uuid strmiids advapi32 version)
# The test source filter and the guarded allocator in tests/support are built on our base classes.
target_link_libraries(vk_test_support PUBLIC vk_base)
