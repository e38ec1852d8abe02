// pexaro_sharing_servers: the servers of a sharing run by script, and what the run needs beside them.
//
// pexaro_sharing_servers WORK -- COMMAND...
//   starts the test database server (scripts/testdb, authentication on) and the loopback file host,
//   runs COMMAND with their addresses and secrets in its environment and exits with its status:
//     SHARING_DB_PORT, SHARING_DB_USER   the database account (its database is "admin")
//     SHARING_FILE_HOST                  the file host's base address ("http://127.0.0.1:PORT")
//     PEXARO_DB_PASSWORD, PEXARO_DROPBOX_APP_KEY   the secrets pexaro reads from the environment
//   The desktop has no browser to sign in with: WORK/bin/xdg-open stands in for it (this program
//   with --browse) and WORK/bin goes first on COMMAND's PATH.
// pexaro_sharing_servers --browse URL
//   the browser's part of a sign-in: opens the sign-in page without following its redirect, then
//   visits the redirect (the game's loopback listener). Exit status 0 when both were answered.
// pexaro_sharing_servers --dump
//   prints the records of the database named by the variables above, a line per record:
//   "<collection> name=... author=... " with every field but binary data (shown by its size).
#include "testing/FakeFileHost.h"
#include "testing/TestDbServer.h"

#include <mongoc/mongoc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

int browse(const std::string& url)
{
    // "http://127.0.0.1:PORT/path?query"
    const size_t hostEnd = url.find('/', std::strlen("http://"));
    if (url.rfind("http://", 0) != 0 || hostEnd == std::string::npos)
    {
        std::fprintf(stderr, "browse: not a loopback address: %s\n", url.c_str());
        return 1;
    }
    httplib::Client page(url.substr(0, hostEnd));
    auto answer = page.Get(url.substr(hostEnd).c_str());
    if (!answer || answer->status != 302)
    {
        std::fprintf(stderr, "browse: the sign-in page did not redirect\n");
        return 1;
    }
    const std::string location = answer->get_header_value("Location");
    const size_t listenerEnd = location.find('/', std::strlen("http://"));
    if (location.rfind("http://127.0.0.1:", 0) != 0 || listenerEnd == std::string::npos)
    {
        std::fprintf(stderr, "browse: the redirect leaves the machine: %s\n", location.c_str());
        return 1;
    }
    httplib::Client listener(location.substr(0, listenerEnd));
    return listener.Get(location.substr(listenerEnd).c_str()) ? 0 : 1;
}

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

void printValue(const bson_iter_t& it)
{
    switch (bson_iter_type(&it))
    {
    case BSON_TYPE_UTF8:
        std::printf("\"%s\"", bson_iter_utf8(&it, nullptr));
        break;
    case BSON_TYPE_INT32:
        std::printf("%d", int(bson_iter_int32(&it)));
        break;
    case BSON_TYPE_INT64:
        std::printf("%lld", static_cast<long long>(bson_iter_int64(&it)));
        break;
    case BSON_TYPE_DOUBLE:
        std::printf("%g", bson_iter_double(&it));
        break;
    case BSON_TYPE_BOOL:
        std::printf("%s", bson_iter_bool(&it) ? "true" : "false");
        break;
    case BSON_TYPE_BINARY:
    {
        uint32_t length = 0;
        const uint8_t* data = nullptr;
        bson_subtype_t subtype;
        bson_iter_binary(&it, &subtype, &length, &data);
        std::printf("<%u bytes>", unsigned(length));
        break;
    }
    case BSON_TYPE_DATE_TIME:
        std::printf("date:%lld", static_cast<long long>(bson_iter_date_time(&it)));
        break;
    case BSON_TYPE_OID:
    {
        char hex[25];
        bson_oid_to_string(bson_iter_oid(&it), hex);
        std::printf("%s", hex);
        break;
    }
    default:
        std::printf("<type %d>", int(bson_iter_type(&it)));
        break;
    }
}

int dump()
{
    mongoc_init();
    mongoc_uri_t* uri =
        mongoc_uri_new_for_host_port("127.0.0.1", uint16_t(std::atoi(variable("SHARING_DB_PORT").c_str())));
    mongoc_uri_set_username(uri, variable("SHARING_DB_USER").c_str());
    mongoc_uri_set_password(uri, variable("PEXARO_DB_PASSWORD").c_str());
    mongoc_uri_set_auth_source(uri, testing_support::TestDbServer::authDatabase());
    mongoc_client_t* client = mongoc_client_new_from_uri(uri);
    mongoc_uri_destroy(uri);
    int status = client ? 0 : 1;
    for (const char* name : {"Cars", "Reports"})
    {
        if (!client)
            break;
        mongoc_collection_t* collection = mongoc_client_get_collection(client, "Pexaro", name);
        bson_t filter = BSON_INITIALIZER;
        mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(collection, &filter, nullptr, nullptr);
        const bson_t* record = nullptr;
        while (mongoc_cursor_next(cursor, &record))
        {
            std::printf("%s", name);
            bson_iter_t it;
            bson_iter_init(&it, record);
            while (bson_iter_next(&it))
            {
                std::printf(" %s=", bson_iter_key(&it));
                printValue(it);
            }
            std::printf("\n");
        }
        bson_error_t error;
        if (mongoc_cursor_error(cursor, &error))
        {
            std::fprintf(stderr, "dump: %s\n", error.message);
            status = 1;
        }
        mongoc_cursor_destroy(cursor);
        bson_destroy(&filter);
        mongoc_collection_destroy(collection);
    }
    if (client)
        mongoc_client_destroy(client);
    mongoc_cleanup();
    return status;
}

int runBesideServers(const std::filesystem::path& work, char** command)
{
    testing_support::TestDbServer db;
    std::string error;
    if (!db.start(error))
    {
        std::fprintf(stderr, "pexaro_sharing_servers: %s\n", error.c_str());
        return 1;
    }
    testing_support::FakeFileHost host;
    const std::filesystem::path bin = work / "bin";
    std::filesystem::create_directories(bin);
    const std::filesystem::path browser = bin / "xdg-open";
    {
        std::ofstream script(browser);
        script << "#!/bin/sh\nexec '" << std::filesystem::read_symlink("/proc/self/exe").string()
               << "' --browse \"$1\"\n";
    }
    std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
    ::setenv("PATH", (bin.string() + ":" + variable("PATH")).c_str(), 1);
    ::setenv("SHARING_DB_PORT", std::to_string(db.port()).c_str(), 1);
    ::setenv("SHARING_DB_USER", db.user().c_str(), 1);
    ::setenv("SHARING_FILE_HOST", host.base().c_str(), 1);
    ::setenv("PEXARO_DB_PASSWORD", db.password().c_str(), 1);
    ::setenv("PEXARO_DROPBOX_APP_KEY", "sharing-run", 1);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, command[0], nullptr, nullptr, command, environ) != 0)
    {
        std::fprintf(stderr, "pexaro_sharing_servers: cannot start %s\n", command[0]);
        return 1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--browse") == 0)
        return browse(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "--dump") == 0)
        return dump();
    if (argc >= 4 && std::strcmp(argv[2], "--") == 0)
        return runBesideServers(argv[1], argv + 3);
    std::fprintf(stderr, "usage: pexaro_sharing_servers WORK -- COMMAND... | --browse URL | --dump\n");
    return 2;
}
