// The one place the engine asks its user something (a modal question with buttons).
// With no display to ask on, the default answers Yes (or Ok) without a word, since no one
// is there to answer; the question is written to standard error only when asked for
// (LUMIVO_LOG=1). Hosts that can ask and tests install their own answer.
#pragma once

namespace lumivo::device {

enum class PromptButtons { Ok, YesNo };
enum class PromptIcon { None, Information, Warning, Error };
enum class PromptAnswer { Ok, Yes, No };

using PromptFunction = PromptAnswer (*)(const wchar_t* caption, const wchar_t* text, PromptButtons buttons,
                                        PromptIcon icon);

// Asks through the installed function. Null caption or text are taken as "".
PromptAnswer PlatformPrompt(const wchar_t* caption, const wchar_t* text, PromptButtons buttons, PromptIcon icon);

// Installs fn (null: the default) for the whole process and returns the previous
// function. Safe to call from any thread; a prompt already running finishes with the
// function it started with.
PromptFunction SetPlatformPrompt(PromptFunction fn);

// The default: answers Yes for YesNo, Ok for Ok. With LUMIVO_LOG set to anything but
// empty or "0", it also writes caption and text to standard error, the first time it runs
// in the process only.
PromptAnswer DefaultPlatformPrompt(const wchar_t* caption, const wchar_t* text, PromptButtons buttons, PromptIcon icon);

} // namespace lumivo::device
