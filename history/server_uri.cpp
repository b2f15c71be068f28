// PostgreSQL connection URIs: how a store's name is told from a file name,
// and the URI as every message shows it, without its password. Plain text
// work, in every build, also in those without a PostgreSQL client.
#include <string>
#include <string_view>

#include "history/postgres.h"

namespace mvprot::history::sql {

bool is_server_uri(std::string_view name) {
    return name.starts_with("postgresql://") || name.starts_with("postgres://");
}

std::string redact_uri(std::string_view uri) {
    std::string out;
    const std::size_t scheme = uri.find("://");
    if (scheme == std::string_view::npos) return std::string(uri);
    const std::size_t authority = scheme + 3;
    std::size_t end = uri.find_first_of("/?", authority);
    if (end == std::string_view::npos) end = uri.size();
    const std::string_view hosts = uri.substr(authority, end - authority);
    out.append(uri.substr(0, authority));
    // user:password@host: the part after the last '@' is the host list.
    const std::size_t at = hosts.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view user = hosts.substr(0, at);
        out.append(user.substr(0, user.find(':')));
        out.append(hosts.substr(at));
    } else {
        out.append(hosts);
    }
    std::string_view rest = uri.substr(end);
    const std::size_t q = rest.find('?');
    out.append(rest.substr(0, q));
    if (q == std::string_view::npos) return out;
    rest.remove_prefix(q + 1);
    char sep = '?';
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view param = rest.substr(0, amp);
        if (!param.starts_with("password=") && param != "password") {
            out += sep;
            out.append(param);
            sep = '&';
        }
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return out;
}

}  // namespace mvprot::history::sql
