// The option-by-option reading of a command line.
#include "ArgumentReader.h"

#include "UsageError.h"

namespace lumivo::host {

bool ArgumentReader::Next() {
    if (m_Next >= m_Args.size()) return false;
    m_Start = m_Next;
    m_Flag = m_Args[m_Next++];
    m_InlineValue.reset();
    // Only long options take "=value": a short one's '=' is part of the argument.
    if (m_Flag.rfind("--", 0) == 0) {
        const size_t equals = m_Flag.find('=');
        if (equals != std::string::npos) {
            m_InlineValue = m_Flag.substr(equals + 1);
            m_Flag.resize(equals);
        }
    }
    return true;
}

std::string ArgumentReader::Value() {
    if (m_InlineValue) return *m_InlineValue;
    if (m_Next >= m_Args.size()) throw UsageError(m_Flag + " needs a value");
    return m_Args[m_Next++];
}

void ArgumentReader::NoValue() const {
    if (m_InlineValue) throw UsageError(m_Flag + " takes no value");
}

std::vector<std::string> ArgumentReader::Taken() const {
    return std::vector<std::string>(m_Args.begin() + static_cast<std::ptrdiff_t>(m_Start),
                                    m_Args.begin() + static_cast<std::ptrdiff_t>(m_Next));
}

} // namespace lumivo::host
