// The one place the engine asks its user something (a modal question with buttons).
// With no display to ask on, the default writes the question to standard error once
// per process and answers Yes (or Ok); hosts and tests install their own answer.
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

// The default: writes caption and text to standard error the first time it runs in
// the process, stays silent afterwards, and answers Yes for YesNo, Ok for Ok.
PromptAnswer DefaultPlatformPrompt(const wchar_t* caption, const wchar_t* text, PromptButtons buttons, PromptIcon icon);

} // namespace lumivo::device
