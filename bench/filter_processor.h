// The processor a bench ran on, as it names itself through CPUID (under Wine
// the same answers as natively), and the conversion forms it gets.
#pragma once

#include <string>

// "AuthenticAMD family 26 model 2 stepping 1, \"AMD EPYC ...\"".
std::string ProcessorName();
// The widest forms the rule of choice takes here: "AVX2", "SSE2", "MMX" or "plain".
std::string ChosenForms();
