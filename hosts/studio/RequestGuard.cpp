// Host, token and Origin checks of the studio's requests.
#include "RequestGuard.h"

#include <sys/random.h>

#include <cstdint>
#include <stdexcept>

namespace lumivo::studio {
namespace {

// Compares without leaving a timing trail of the first differing byte.
bool SameText(const std::string& a, const std::string& b) {
    // Only the length can end the comparison early; NewToken's tokens all have 64 characters.
    if (a.size() != b.size()) return false;
    // Gathers every differing bit, so the loop runs to the end wherever the first difference is,
    // and zero means equal.
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

RequestGuard::RequestGuard(std::string token, int port) : m_Token(std::move(token)), m_Port(std::to_string(port)) {}

// The port is part of the match: with port 8080, "localhost" alone gets the 421.
std::optional<Refusal> RequestGuard::CheckHost(const std::string& host) const {
    if (host == "127.0.0.1:" + m_Port || host == "localhost:" + m_Port) return std::nullopt;
    return Refusal{421, "this server answers only to 127.0.0.1:" + m_Port + " and localhost:" + m_Port};
}

// Empty text is refused before the comparison and gets its own message; both cases answer 401.
std::optional<Refusal> RequestGuard::CheckToken(const std::string& given) const {
    if (!given.empty() && SameText(given, m_Token)) return std::nullopt;
    return Refusal{401, given.empty() ? "the token is missing" : "the token is wrong"};
}

// An absent header has to arrive here as empty text, which matches neither address and is refused.
std::optional<Refusal> RequestGuard::CheckOrigin(const std::string& origin) const {
    if (origin == "http://127.0.0.1:" + m_Port || origin == "http://localhost:" + m_Port) return std::nullopt;
    return Refusal{403, origin.empty() ? "a request that changes something must come from the studio's page"
                                       : "requests from " + origin + " are refused"};
}

std::string NewToken() {
    uint8_t bytes[32];
    size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may return fewer bytes than asked, so the loop goes on from where it stopped;
        // zero counts as failure, which keeps it from spinning.
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) throw std::runtime_error("cannot read random bytes for the token");
        got += static_cast<size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (uint8_t byte : bytes) {
        // High half first: 0xa7 becomes "a7".
        token += digits[byte >> 4];
        token += digits[byte & 15];
    }
    return token;
}

} // namespace lumivo::studio
