#pragma once

#include "testing/TestDbServer.h"

#include <gtest/gtest.h>

#include <string>

// One test database server for the whole test program (about 0.6 s to start), with
// authentication on. Tests check ready() and fail with the error when it did not start: the
// server is installed by scripts/setup.sh, and CI installs it.
class DbServerEnvironment : public testing::Environment
{
public:
    static testing_support::TestDbServer& server()
    {
        static testing_support::TestDbServer instance;
        return instance;
    }
    static bool& ready()
    {
        static bool value = false;
        return value;
    }
    static std::string& error()
    {
        static std::string text;
        return text;
    }
    void SetUp() override { ready() = server().start(error()); }
    void TearDown() override { server().stop(); }
};
