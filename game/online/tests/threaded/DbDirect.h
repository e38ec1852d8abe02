/*
 * Gives a test its own authenticated connection to the "Pexaro" database, so that it can set up
 * and check data without going through the code under test. The connection is made lazily: the
 * helpers call client(), which connects on first use and keeps the handle until the object goes.
 * Each helper then opens a driver handle, runs one command and destroys the handle again.
 * DbServerEnvironment must have started the server before the first call, because its port, user
 * and password are read at that moment.
 */
#pragma once

#include "game/online/DbRecords.h"
#include "game/online/tests/threaded/DbServerEnvironment.h"

#include <mongoc/mongoc.h>

#include <string>

// A test's own view of the test database, straight through the driver (one connection): empties
// the database, stores records and reads them back, apart from the game's client.
class DbDirect
{
public:
    DbDirect() = default;
    ~DbDirect()
    {
        if (mClient)
            mongoc_client_destroy(mClient);
    }
    // The object owns a raw driver handle; a copy would destroy it a second time.
    DbDirect(const DbDirect&) = delete;
    DbDirect& operator=(const DbDirect&) = delete;

    mongoc_client_t* client()
    {
        if (mClient)
            return mClient;
        auto& server = DbServerEnvironment::server();
        mongoc_uri_t* uri = mongoc_uri_new_for_host_port("127.0.0.1", uint16_t(server.port()));
        mongoc_uri_set_username(uri, server.user().c_str());
        mongoc_uri_set_password(uri, server.password().c_str());
        // The user is looked up in "admin", while the records live in "Pexaro".
        mongoc_uri_set_auth_source(uri, "admin");
        mClient = mongoc_client_new_from_uri(uri);
        // The client keeps its own copy of the URI, so this one can go at once.
        mongoc_uri_destroy(uri);
        return mClient;
    }
    void dropDatabase()
    {
        mongoc_database_t* database = mongoc_client_get_database(client(), "Pexaro");
        mongoc_database_drop(database, nullptr);
        mongoc_database_destroy(database);
    }
    // Stores the record under a new ObjectId in the collection of "Pexaro"; the id as hex.
    std::string insert(const char* collection, const cBsonDoc& record)
    {
        mongoc_collection_t* c = mongoc_client_get_collection(client(), "Pexaro", collection);
        bson_oid_t oid;
        bson_oid_init(&oid, nullptr);
        cBsonDoc withId;
        BSON_APPEND_OID(withId.get(), "_id", &oid);
        // The record's fields follow the new _id, so the record must not carry an _id of its own.
        bson_concat(withId.get(), record.get());
        mongoc_collection_insert_one(c, withId.get(), nullptr, nullptr, nullptr);
        mongoc_collection_destroy(c);
        // 24 hex digits and the closing null.
        char hex[25];
        bson_oid_to_string(&oid, hex);
        return hex;
    }
    // The stored car with that id, as an entry, and its elo.
    sContentEntry stored(const std::string& id, double* elo = nullptr)
    {
        mongoc_collection_t* c = mongoc_client_get_collection(client(), "Pexaro", "Cars");
        const cBsonDoc selector = makeIdSelector(id);
        mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(c, selector.get(), nullptr, nullptr);
        const bson_t* document = nullptr;
        // Without a match the default entry is returned and *elo keeps the caller's value.
        sContentEntry entry;
        if (mongoc_cursor_next(cursor, &document))
        {
            // The document belongs to the cursor, so everything is read out before the cursor is
            // destroyed.
            entry = parseContentEntry(document);
            bson_iter_t it;
            if (elo && bson_iter_init_find(&it, document, "elo"))
                *elo = bson_iter_as_double(&it);
        }
        mongoc_cursor_destroy(cursor);
        mongoc_collection_destroy(c);
        return entry;
    }
    int64_t count(const char* collection)
    {
        mongoc_collection_t* c = mongoc_client_get_collection(client(), "Pexaro", collection);
        // An empty filter matches all documents.
        const cBsonDoc all;
        const int64_t n = mongoc_collection_count_documents(c, all.get(), nullptr, nullptr, nullptr, nullptr);
        mongoc_collection_destroy(c);
        return n;
    }
    // An int32 field of the first document of the collection (-1 when none).
    int32_t firstInt(const char* collection, const char* field)
    {
        mongoc_collection_t* c = mongoc_client_get_collection(client(), "Pexaro", collection);
        const cBsonDoc all;
        mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(c, all.get(), nullptr, nullptr);
        const bson_t* document = nullptr;
        // Stays -1 too when the first document lacks the field.
        int32_t value = -1;
        bson_iter_t it;
        if (mongoc_cursor_next(cursor, &document) && bson_iter_init_find(&it, document, field))
            value = int32_t(bson_iter_as_int64(&it));
        mongoc_cursor_destroy(cursor);
        mongoc_collection_destroy(c);
        return value;
    }

private:
    mongoc_client_t* mClient = nullptr;
};
