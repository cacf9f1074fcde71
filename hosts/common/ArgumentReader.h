// Walks a command line option by option, in the two forms every option takes
// ("--flag value" and "--flag=value"), with the one-line messages for a missing or an
// unwanted value. The option tables read with it (OptionTable.h); lumivo-farm reads its own
// options and passes lumivo-render's on, each with exactly the arguments it was given.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumivo::host {

class ArgumentReader {
  public:
    explicit ArgumentReader(const std::vector<std::string>& args) : m_Args(args) {}

    // Moves to the next option; false once every argument is read.
    bool Next();
    // The option's name, without an inline "=value".
    const std::string& Flag() const { return m_Flag; }
    // Its value: the inline one, else the next argument. Throws UsageError when there is none.
    std::string Value();
    // Throws UsageError when the option was given an inline value.
    void NoValue() const;
    // The arguments the current option has taken so far, as given.
    std::vector<std::string> Taken() const;

  private:
    const std::vector<std::string>& m_Args;
    size_t m_Start = 0; // the current option's first argument
    size_t m_Next = 0;  // the first argument not yet taken
    std::string m_Flag;
    std::optional<std::string> m_InlineValue;
};

} // namespace lumivo::host
