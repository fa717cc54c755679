/* The product's version, in one place for everything that carries it: the
 * version resources of VelKestravindlor.ax and framegrab.exe, framegrab
 * --version and the release archive's name (scripts/package.sh reads it here).
 * Read by windres and by C++; the numbers and the text name one version. */
#pragma once

#define VK_VERSION_NUMBERS 1, 1, 0, 17
#define VK_VERSION_TEXT "1.1.0.17"
