#pragma once
// The descriptors page's two texts in the parameter image: the manufacturer's (32 bytes at the
// descriptor block) and the user's (64 bytes behind it), ANSI (Windows-1251) and zero-padded.
// Erased bytes (0xFF) and control bytes read as blanks, and the text is trimmed. Plain functions.
#include <cstddef>
#include <string>

#include "tools/configurator/ParamImage.h"

inline constexpr std::size_t kMakerDescriptor = 32, kUserDescriptor = 64;

// The text of the field of n bytes at the address.
std::wstring ReadDescriptor(const CParamImage& image, std::size_t address, std::size_t n);
// The text converted, cut to n bytes and zero-padded, written at the address.
void WriteDescriptor(CParamImage& image, std::size_t address, std::size_t n, const std::wstring& text);
