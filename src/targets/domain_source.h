#pragma once
// The specific-domain wizard's source of locations and computers backed by the enumeration
// engine's methods: the browse list, and the directory (its containers, and the computers below
// a container) through the port's directory search.

#include <memory>

#include "dispatch/domain_fetch.h"

namespace tarvolo::targets {

std::unique_ptr<dispatch::DomainSource> enumeration_domain_source();

} // namespace tarvolo::targets
