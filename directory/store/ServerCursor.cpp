// The server's side of the read cursor: the statement's whole result,
// fetched at once on a connection of the cursor's own, handed out row by
// row as views of the result's bytes.
#include "Cursor.h"
#include "Server.h"
#include "Store.h"

#include <libpq-fe.h>

#include <strings.h>

namespace store {

namespace {

class ServerCursor final : public Cursor::Backend {
public:
    ServerCursor(const QString& sql, const QVariantList& params)
        : m_conn(openServer(readServerFile(programFolder())))
    {
        QStringList texts;
        for (const QVariant& p : params)
            texts << (p.typeId() == QMetaType::LongLong ? QString::number(p.toLongLong()) : p.toString());
        try {
            m_result = serverQuery(m_conn, sql, texts);
        } catch (...) {
            closeServer(m_conn);
            throw;
        }
        m_rows = PQntuples(m_result);
        // The connection is not needed for reading the result.
        closeServer(m_conn);
        m_conn = nullptr;
    }
    ~ServerCursor() override
    {
        PQclear(m_result);
        closeServer(m_conn);
    }

    int column(const char* name) const override
    {
        const int n = PQnfields(m_result);
        for (int i = 0; i < n; ++i)
            if (::strcasecmp(PQfname(m_result, i), name) == 0)
                return i;
        return -1;
    }

    bool next(const std::vector<int>& columns, QByteArrayView* cells) override
    {
        if (m_row + 1 >= m_rows)
            return false;
        ++m_row;
        for (const int c : columns)
            *cells++ = PQgetisnull(m_result, m_row, c)
                           ? QByteArrayView()
                           : QByteArrayView(PQgetvalue(m_result, m_row, c), PQgetlength(m_result, m_row, c));
        return true;
    }

private:
    pg_conn* m_conn;
    pg_result* m_result = nullptr;
    int m_rows = 0;
    int m_row = -1;
};

} // namespace

std::unique_ptr<Cursor::Backend> serverCursorBackend(const QString& sql, const QVariantList& params)
{
    return std::make_unique<ServerCursor>(sql, params);
}

} // namespace store
