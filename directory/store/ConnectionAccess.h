#pragma once
// Inside the store only: the engine handle of an open connection, for the
// store's own engine-specific code (the cursor, the database snapshot).
// Nothing outside directory/store includes this header.

#include "Store.h"

struct sqlite3;

namespace store {

struct ConnectionAccess {
    // Null on a server connection.
    static sqlite3* handle(const Connection& c) { return c.db_; }
    static bool onServer(const Connection& c) { return c.onServer(); }
};

}  // namespace store
