#pragma once

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

/** The home folder of a test, for the test program that links the plug-in's code and for
    the one that loads the built bundle alike: only the framework is used here. */
namespace crundel::test
{
    /** Points HOME (and so the documents folder) at a fresh folder while it lives. */
    class ScopedTemporaryHome
    {
    public:
        ScopedTemporaryHome()
            : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
        {
            folder.getFile().createDirectory();
            setenv ("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
        }

        ~ScopedTemporaryHome() { setenv ("HOME", previous.toRawUTF8(), 1); }

        juce::File getHome() const { return folder.getFile(); }
        juce::File getDocuments() const { return folder.getFile().getChildFile ("Documents"); }
        juce::File getPresets() const { return getDocuments().getChildFile ("Drovenmark/Presets/Crundel3"); }

    private:
        juce::String previous;
        juce::TemporaryFile folder { juce::String(), juce::TemporaryFile::useHiddenFile };
    };

    /** A documents folder's permissions before a processor is built, and what they must be
        after it: at most the owner's write permission is added, and only to a real folder
        of the process's own user. */
    struct DocumentsFolderCase
    {
        bool documentsIsHome;
        mode_t before, after;
        bool ownedByAnotherUser = false; // set up only where the tests run as the administrator
        bool isLink = false;             // the documents folder is a link to the folder
    };

    inline constexpr DocumentsFolderCase documentsFolderCases[] = {
        { false, 0755, 0755 },
        { false, 0555, 0755 },
        { false, 0700, 0700 },
        { false, 02770, 02770 },
        { true, 0755, 0755 },
        { true, 0700, 0700 },
        { false, 0555, 0555, true, false },
        { false, 0555, 0555, false, true },
    };

    /** Permission bits (setgid and sticky included) as octal text, as chmod takes them. */
    inline juce::String octal (mode_t mode)
    {
        return juce::String::formatted ("%04o", static_cast<unsigned int> (mode & 07777));
    }

    inline juce::String describe (const DocumentsFolderCase& c)
    {
        return octal (c.before) + (c.documentsIsHome ? " (documents folder = home)" : "")
             + (c.ownedByAnotherUser ? " (another user's)" : "") + (c.isLink ? " (through a link)" : "");
    }

    /** Makes a symbolic link to the target. */
    inline bool makeLink (const juce::File& link, const juce::File& target)
    {
        return symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
    }

    /** A file's permission bits as octal text. */
    inline juce::String permissionsOf (const juce::File& file)
    {
        struct stat info {};
        return stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? octal (info.st_mode) : juce::String ("missing");
    }

    /** Makes the home's documents folder with the case's permissions and returns it. When
        the documents folder is the home itself, the settings say so as xdg-user-dirs writes
        them for a documents folder the user turned off. Returns an empty file on failure. */
    inline juce::File makeDocumentsFolder (const ScopedTemporaryHome& home, const DocumentsFolderCase& c)
    {
        auto documents = home.getDocuments();

        if (c.documentsIsHome)
        {
            documents = home.getHome();
            const auto settings = home.getHome().getChildFile (".config/user-dirs.dirs");

            if (! settings.getParentDirectory().createDirectory() || ! settings.replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/\"\n"))
                return {};
        }

        if (c.isLink)
        {
            const auto real = home.getHome().getChildFile ("Real Documents");

            if (! real.createDirectory() || ! makeLink (documents, real))
                return {};

            documents = real;
        }

        if (! documents.createDirectory() || chmod (documents.getFullPathName().toRawUTF8(), c.before) != 0)
            return {};

        if (c.ownedByAnotherUser && chown (documents.getFullPathName().toRawUTF8(), 4242, 4242) != 0)
            return {};

        return documents;
    }

    /** For every case, in a fresh home: makes the documents folder, lets the code given build
        processors (as a host's scan or load does), and checks the folder afterwards. */
    inline void checkDocumentsFolderAfter (const std::function<void()>& buildProcessors)
    {
        for (const auto& c : documentsFolderCases)
        {
            if (c.ownedByAnotherUser && geteuid() != 0)
                continue; // only the administrator can give a folder to another user

            SCOPED_TRACE (describe (c).toStdString());
            ScopedTemporaryHome home;
            const auto documents = makeDocumentsFolder (home, c);
            ASSERT_NE (documents, juce::File());

            buildProcessors();

            EXPECT_EQ (permissionsOf (documents), octal (c.after));

            // The default preset, wherever the user may write.
            if (access (documents.getFullPathName().toRawUTF8(), W_OK) == 0)
            {
                EXPECT_TRUE (documents.getChildFile ("Drovenmark/Presets/Crundel3/Default.rcp").existsAsFile());
            }

            chmod (documents.getFullPathName().toRawUTF8(), 0755); // lets the temporary home go
        }
    }
} // namespace crundel::test
