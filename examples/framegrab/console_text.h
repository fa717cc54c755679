// Messages with paths in them, printed so that every character survives: to a
// console through the wide console API, to a file or a pipe as UTF-8. The C
// library's own wide output would turn what lies outside its locale into '?'
// or stop there.
#pragma once

#include <cstdio>

// printf-style, with wide strings as %ls.
void PrintTo(FILE* stream, const wchar_t* format, ...);
