// The checks every request to the studio passes before it is served: the Host header
// (against DNS rebinding: a page on another name that resolves to 127.0.0.1 must not
// reach us), the token (every API call), and the Origin of every request that changes
// something (another site's page may send requests here but never read the token).
#pragma once

#include <optional>
#include <string>

namespace lumivo::studio {

struct Refusal {
    int status;
    std::string message;
};

class RequestGuard {
  public:
    RequestGuard(std::string token, int port);

    // Host must be 127.0.0.1:PORT or localhost:PORT, exactly.
    std::optional<Refusal> CheckHost(const std::string& host) const;
    // The token from the X-Lumivo-Token header or the token query parameter (for links).
    std::optional<Refusal> CheckToken(const std::string& given) const;
    // Origin must be present and name this server (http://127.0.0.1:PORT or http://localhost:PORT).
    std::optional<Refusal> CheckOrigin(const std::string& origin) const;

    const std::string& Token() const { return m_Token; }

  private:
    std::string m_Token;
    std::string m_Port;
};

// 32 random bytes from the system, as 64 hexadecimal digits. Throws std::runtime_error.
std::string NewToken();

} // namespace lumivo::studio
