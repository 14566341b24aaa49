#pragma once
// PELKORA_API marks what libpelkora exports; everything else in the
// library is hidden. A program that links the static build defines
// PELKORA_STATIC.

#if defined(PELKORA_STATIC)
#define PELKORA_API
#elif defined(_WIN32)
#if defined(PELKORA_BUILDING)
#define PELKORA_API __declspec(dllexport)
#else
#define PELKORA_API __declspec(dllimport)
#endif
#else
#define PELKORA_API __attribute__((visibility("default")))
#endif
