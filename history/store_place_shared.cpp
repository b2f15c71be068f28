// The parts of a store's place that are the same on every system: the
// network file systems by their Linux type, and the URI of a read-only look.
#include <cstdio>

#include "history/store_place.h"

namespace mvprot::history::place {

const char* network_file_system(std::uint64_t f_type) {
    // The magic numbers of statfs(2) for file systems whose files live on
    // another machine (or on a cluster of them).
    static constexpr struct {
        std::uint64_t type;
        const char* name;
    } kNetwork[] = {
        {0x6969, "NFS"},       {0x517B, "SMB"},       {0xFF534D42, "CIFS"},     {0xFE534D42, "SMB2"},
        {0x564C, "NCP"},       {0x73757245, "Coda"},  {0x5346414F, "AFS"},      {0x6B414653, "AFS"},
        {0x01021997, "9P"},    {0x00C36400, "Ceph"},  {0x0BD00BD0, "Lustre"},   {0x47504653, "GPFS"},
        {0x013111A8, "IBRIX"}, {0x19830326, "FhGFS"}, {0x13661366, "OrangeFS"},
    };
    for (const auto& n : kNetwork)
        if (n.type == f_type) return n.name;
    return nullptr;
}

std::string immutable_uri(const std::string& sqlite_path) {
    std::string uri = "file:";
#if defined(_WIN32)
    // "file:///C:/folder/h.db": the drive after an empty authority.
    uri += "///";
#endif
    for (const char c : sqlite_path) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                           b == '.' || b == '_' || b == '~' || b == '/';
#if defined(_WIN32)
        if (b == '\\' || b == ':') {
            uri += b == '\\' ? '/' : ':';
            continue;
        }
#endif
        if (plain) {
            uri += c;
            continue;
        }
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", b);
        uri += hex;
    }
    return uri + "?immutable=1";
}

}  // namespace mvprot::history::place
