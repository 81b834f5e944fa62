#pragma once
// An ability some registry keys offer beyond the port's RegKey: every value of the key read in one
// request, as the remote registry's multiple-value query answers at once. The scan view answers a
// key's value queries from that one read; keys without it are asked value by value.

#include <vector>

#include "platform/registry.h"

namespace tarvolo::platform {

class RegValueList
{
public:
    virtual ~RegValueList() = default;
    RegValueList(const RegValueList&) = delete;
    RegValueList& operator=(const RegValueList&) = delete;

    // Every value in stored order, each as query_value gives it. Needs the right to query values;
    // otherwise the errors of query_value (AccessDenied, KeyDeleted, the network's).
    virtual Error query_values(std::vector<RegValue>& out) = 0;

protected:
    RegValueList() = default;
};

} // namespace tarvolo::platform
