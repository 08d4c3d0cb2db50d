/*
 * Checks reading string values from an ini-style record file that stands in for the Windows
 * registry. The fixture redirects the configuration folder, the tests write a record file there or
 * leave it out, and then compare both the returned text and the error line printed to standard
 * output. Failed lookups return an empty string, so the captured message is what tells a missing
 * key from a missing value.
 */
#include "UtilFile.h"
#include "UtilRegistry.h"
#include "UtilDirectory.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Points XDG_CONFIG_HOME at a temporary folder for one test.
class UtilRegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Copied into m_old before setenv runs, because that call may invalidate the pointer
        // getenv returned.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_hadOld = old != nullptr;
        m_old = old != nullptr ? old : "";
        setenv("XDG_CONFIG_HOME", m_dir.pathStd().c_str(), 1);
    }
    void TearDown() override
    {
        // A variable that was unset must be removed again, as setting it to "" would be a
        // different state for later tests.
        if (m_hadOld) {
            setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
    }
    // The folder has to exist before the file can be written. A failing ASSERT leaves only this
    // helper, and the calling test goes on.
    void writeRecords(const std::string& text)
    {
        ASSERT_TRUE(util::makeDirectories(m_dir.pathStd() + "/NaloScan5Tovani", true));
        ASSERT_EQ(util::writeFileBytes(util::registryFilePath(), text.data(), text.size()), text.size());
    }
    // While f runs, gtest's own failure messages also go into the captured text; the failures
    // still count.
    static std::string capture(const std::function<void()>& f)
    {
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }

    nltest::TempDir m_dir;
    bool m_hadOld = false;
    std::string m_old;
};

TEST_F(UtilRegistryTest, ReadsValuesOfTheRecordFile)
{
    EXPECT_EQ(util::registryFilePath(), m_dir.pathStd() + "/NaloScan5Tovani/registry.ini");
    // Mixes CRLF and LF line ends and puts spaces around names and values; the lookups below
    // expect these trimmed, but the space inside the name kept.
    writeRecords("; installed applications\r\n"
                 "[SOFTWARE\\Other]\n"
                 "Location=/wrong/\n"
                 "[SOFTWARE\\WOW6432Node\\Vendor]\r\n"
                 "  NaloDesign Location = /opt/\xE8\xAE\xBE\xE8\xAE\xA1/ \r\n"
                 "Long=" + std::string(300, 'x') + "\n");
    EXPECT_EQ(util::readRegistryString(L"SOFTWARE\\WOW6432Node\\Vendor", L"NaloDesign Location"),
              L"/opt/\u8BBE\u8BA1/");
    // Names compare without regard to case, as in the registry.
    EXPECT_EQ(util::readRegistryString(L"software\\wow6432node\\VENDOR", L"nalodesign location"),
              L"/opt/\u8BBE\u8BA1/");

    std::string out = capture([] { EXPECT_EQ(util::readRegistryString(L"SOFTWARE\\Vendor", L"Location"), L""); });
    EXPECT_EQ(out.rfind("AS ERROR [H ", 0), 0u) << out;
    EXPECT_NE(out.find("] : \"open registry SOFTWARE\\Vendor failed\"\n"), std::string::npos) << out;

    // Three ways to fail in an existing section: no such name, a value of 300 characters, and a
    // name found only in another section.
    for (const wchar_t* name : {L"Missing", L"Long", L"Location"}) {
        out = capture([&] { EXPECT_EQ(util::readRegistryString(L"SOFTWARE\\WOW6432Node\\Vendor", name), L""); });
        EXPECT_NE(out.find("] : \"query registry failed\"\n"), std::string::npos) << out;
    }
}

TEST_F(UtilRegistryTest, MissingFileIsAMissingKey)
{
    // No record file is written here. The wide key must appear in the message as UTF-8.
    const std::string out =
        capture([] { EXPECT_EQ(util::readRegistryString(L"SOFTWARE\\\u5382\u5546", L"x"), L""); });
    EXPECT_NE(out.find("\"open registry SOFTWARE\\\xE5\x8E\x82\xE5\x95\x86 failed\""), std::string::npos) << out;
}

} // namespace
