#pragma once
// Inside the store only: the engine behind an open connection, for the
// store's own code written against the backend interface (Backend.h).
// Nothing outside directory/store includes this header.

#include "Backend.h"
#include "Store.h"

namespace store {

struct ConnectionAccess {
    static backend::Connection& link(const Connection& c) { return *c.link_; }
};

}  // namespace store
