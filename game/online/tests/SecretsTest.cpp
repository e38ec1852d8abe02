/*
 * Checks where secrets are read from and that they stay out of the log. readSecret asks the
 * environment first and then secrets.cfg in the user's folder, whose permissions have to keep
 * other users out; findSecret parses the text of such a file. Failures give an empty string.
 */
#include "game/online/cOnlineServices.h"
#include "game/online/cSecrets.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

namespace
{

TEST(SecretsTest, EnvironmentFirstThenAPrivateFileNeverAnOpenOne)
{
    testing_support::TempDir user;
    ::unsetenv("PEXARO_TEST_SECRET");
    EXPECT_EQ(readSecret("PEXARO_TEST_SECRET", "db_password", user.path()), "");

    // Spaces around the key and the value are trimmed, those inside the value are kept: "  s3cret
    // pass " reads as "s3cret pass".
    user.write("secrets.cfg", std::string("# secrets\ndropbox_app_key = k3y\n db_password =  s3cret pass \n"));
    const std::string path = user / "secrets.cfg";
    ::chmod(path.c_str(), 0600);
    EXPECT_EQ(readSecret("PEXARO_TEST_SECRET", "db_password", user.path()), "s3cret pass");
    EXPECT_EQ(readSecret("PEXARO_TEST_SECRET", "dropbox_app_key", user.path()), "k3y");
    EXPECT_EQ(readSecret("PEXARO_TEST_SECRET", "missing", user.path()), "");

    ::setenv("PEXARO_TEST_SECRET", "from-env", 1);
    EXPECT_EQ(readSecret("PEXARO_TEST_SECRET", "db_password", user.path()), "from-env");
    ::unsetenv("PEXARO_TEST_SECRET");

    testing_support::LogCapture log;
    ::chmod(path.c_str(), 0644);
    // Mode 0644 lets group and others read the file, so it is refused as a whole, even though the
    // key is in it.
    EXPECT_EQ(readSecret("PEXARO_TEST_SECRET", "db_password", user.path()), "");
    EXPECT_TRUE(log.contains("may be read by other users"));
    EXPECT_FALSE(log.contains("s3cret"));
}

TEST(SecretsTest, TheFirstLineOfAKeyWinsAndBadLinesAreReportedWithoutTheirText)
{
    testing_support::LogCapture log;
    const std::string text = "  # db_password = commented\nhunter2-line-without-key\n= hunter3\n"
                             "db_password = first\ndb_password = second\n";
    EXPECT_EQ(findSecret(text, "db_password", "secrets.cfg"), "first");
    // Comment lines are skipped before keys are compared, so a commented key cannot be found even
    // by its full text.
    EXPECT_EQ(findSecret(text, "# db_password", "secrets.cfg"), "");
    // Two, because findSecret ran twice and reported the bad line each time; the lines are
    // numbered from 1 and the comment counts.
    EXPECT_EQ(log.count("secrets.cfg:2: expected 'key = value'"), 2u);
    EXPECT_EQ(log.count("secrets.cfg:3: expected 'key = value'"), 2u);
    EXPECT_FALSE(log.contains("hunter"));
}

TEST(SecretsTest, ClientsKeepSecretsOutOfTheLog)
{
    testing_support::LogCapture log;
    {
        // The inner scope destroys both clients before the log is checked, so lines written by
        // their destructors are covered too.
        cContentDbClient db("127.0.0.1", "Pexaro", "pexaro", "hunter2", 27017);
        EXPECT_TRUE(db.hasPassword());
        EXPECT_EQ(db.getPort(), 27017);
        cDropboxClient dropbox("key", "app-secret");
        EXPECT_TRUE(dropbox.isConfigured());
    }
    EXPECT_FALSE(log.contains("hunter2"));
    EXPECT_FALSE(log.contains("app-secret"));
    cContentDbClient empty("h", "d", "u", "", 1);
    EXPECT_FALSE(empty.hasPassword());
}

} // namespace
