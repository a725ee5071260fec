#include "PresetFiles.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <random>
#include <system_error>
#include <thread>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
    juce::Result failure (int errorNumber)
    {
        return juce::Result::fail (PresetFiles::describeError (errorNumber));
    }

    const juce::String notARegularFile ("It is not a regular file.");

    juce::String tooLarge()
    {
        return "It is larger than " + juce::String (PresetFiles::maximumPresetSize >> 20) + " MB, too large to be a preset.";
    }

    /** Random bits for temporary names. Each thread has a generator of its own, so that
        saves on several threads at once never share one. */
    juce::uint64 nextRandomBits()
    {
        thread_local std::mt19937_64 generator = []
        {
            static std::atomic<juce::uint64> counter { 0 };

            auto seed = static_cast<juce::uint64> (std::chrono::steady_clock::now().time_since_epoch().count())
                      ^ (static_cast<juce::uint64> (std::hash<std::thread::id>() (std::this_thread::get_id())) << 1)
                      ^ (++counter * 0x9e3779b97f4a7c15ull);

            try
            {
                std::random_device device;
                seed ^= (static_cast<juce::uint64> (device()) << 32) | device();
            }
            catch (...) {} // the clock, the thread and the counter still differ from any other

            return std::mt19937_64 (seed);
        }();

        return generator();
    }

    /** A name for the bytes being written beside the file. It is short, so that it fits
        wherever the file's own name fits, and it is hidden and lacks the preset extension,
        so that a save cut short by a crash never leaves a listed preset. */
    juce::File temporaryBeside (const juce::File& file)
    {
        return file.getSiblingFile (".saving-" + juce::String::toHexString ((juce::int64) nextRandomBits()).paddedLeft ('0', 16) + ".tmp");
    }

   #if ! JUCE_WINDOWS
    const char* pathOf (const juce::File& file)
    {
        return file.getFullPathName().toRawUTF8();
    }

    /** Closes a file descriptor when it goes out of scope, unless it was closed already. */
    struct FileDescriptor
    {
        explicit FileDescriptor (int fdToOwn) : fd (fdToOwn) {}
        ~FileDescriptor() { close(); }

        int close()
        {
            const auto result = fd >= 0 ? ::close (fd) : 0;
            fd = -1;
            return result;
        }

        int fd;
    };

    /** Writes every byte, or returns false with errno set; a short write (a full disk, a
        file size limit) goes on until the system says why it stopped. */
    bool writeAll (int fd, const juce::MemoryBlock& content)
    {
        auto* data = static_cast<const char*> (content.getData());
        auto remaining = content.getSize();

        while (remaining > 0)
        {
            const auto written = ::write (fd, data, remaining);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                return false;
            }

            data += written;
            remaining -= static_cast<size_t> (written);
        }

        return true;
    }

    /** Creates the file with the content, exclusively: it never opens one that exists.
        With a mode given, the file gets exactly that mode. Leaves nothing behind on
        failure; returns 0 or the error number (EEXIST where the name is taken). */
    int createWithContent (const juce::File& file, const juce::MemoryBlock& content, std::optional<mode_t> exactMode)
    {
        FileDescriptor out (::open (pathOf (file), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                    exactMode.has_value() ? S_IRUSR | S_IWUSR : 0666));

        if (out.fd < 0)
            return errno;

        const auto written = writeAll (out.fd, content) && (! exactMode.has_value() || ::fchmod (out.fd, *exactMode) == 0);
        const auto error = errno;

        if (out.close() != 0 || ! written)
        {
            const auto reason = written ? errno : error;
            ::unlink (pathOf (file));
            return reason;
        }

        return 0;
    }

    /** Writes the content into a new temporary file beside the file, leaving nothing behind
        on failure; with a mode given, the temporary gets exactly that mode. */
    juce::Result writeTemporaryBeside (const juce::File& file, const juce::MemoryBlock& content,
                                       std::optional<mode_t> exactMode, juce::File& temporary)
    {
        for (int attempt = 0; attempt < 64; ++attempt)
        {
            temporary = temporaryBeside (file);
            const auto error = createWithContent (temporary, content, exactMode);

            if (error != EEXIST)
                return error == 0 ? juce::Result::ok() : failure (error);
        }

        return failure (EEXIST);
    }

    /** The file a chain of links ends in (the path itself when it is no link). */
    std::optional<juce::File> followLinks (juce::File file)
    {
        for (int depth = 0; depth < 40; ++depth)
        {
            struct stat info;

            if (::lstat (pathOf (file), &info) != 0 || ! S_ISLNK (info.st_mode))
                return file;

            std::string target (static_cast<size_t> (juce::jmax<off_t> (info.st_size, 0)) + 256, '\0');
            const auto length = ::readlink (pathOf (file), target.data(), target.size());

            if (length < 0 || static_cast<size_t> (length) >= target.size())
                return {};

            target.resize (static_cast<size_t> (length));
            file = file.getParentDirectory().getChildFile (juce::String::fromUTF8 (target.data(), (int) target.size()));
        }

        errno = ELOOP;
        return {};
    }

    /** Whether the user may change the file's content. Even where the system would let the
        administrator write anything, a file nobody may write was made read-only on purpose. */
    bool mayWrite (const juce::File& file, const struct stat& info)
    {
        return ::access (pathOf (file), W_OK) == 0 && (::geteuid() != 0 || (info.st_mode & 0222) != 0);
    }
   #endif
} // namespace

namespace PresetFiles
{
    juce::String describeError (int errorNumber)
    {
        return std::error_code (errorNumber, std::generic_category()).message();
    }

   #if ! JUCE_WINDOWS
    bool isRegularFile (const juce::File& file)
    {
        struct stat info;
        return ::stat (pathOf (file), &info) == 0 && S_ISREG (info.st_mode);
    }

    bool isFolder (const juce::File& file)
    {
        struct stat info;
        return ::stat (pathOf (file), &info) == 0 && S_ISDIR (info.st_mode);
    }

    juce::Result read (const juce::File& file, juce::MemoryBlock& content)
    {
        content.reset();

        // The type is checked before opening, so that a device is never opened at all, and
        // again on what was opened, in case the entry changed in between. Opening never
        // blocks, not even on a named pipe.
        struct stat info;

        if (::stat (pathOf (file), &info) != 0)
            return failure (errno);

        if (! S_ISREG (info.st_mode))
            return juce::Result::fail (notARegularFile);

        FileDescriptor in (::open (pathOf (file), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));

        if (in.fd < 0)
            return failure (errno);

        if (::fstat (in.fd, &info) != 0)
            return failure (errno);

        if (! S_ISREG (info.st_mode))
            return juce::Result::fail (notARegularFile);

        if (info.st_size > maximumPresetSize)
            return juce::Result::fail (tooLarge());

        // The file may grow while it is read: the buffer has room for one byte more than
        // the file's size, and grows (up to one byte more than the limit) while it fills.
        constexpr auto limit = static_cast<size_t> (maximumPresetSize);
        content.setSize (static_cast<size_t> (info.st_size) + 1);
        size_t total = 0;

        for (;;)
        {
            if (total == content.getSize())
            {
                if (total > limit)
                    return juce::Result::fail (tooLarge());

                content.setSize (juce::jmin (limit + 1, 2 * total));
            }

            const auto numRead = ::read (in.fd, static_cast<char*> (content.getData()) + total, content.getSize() - total);

            if (numRead == 0)
                break;

            if (numRead < 0)
            {
                if (errno == EINTR)
                    continue;

                return failure (errno);
            }

            total += static_cast<size_t> (numRead);
        }

        content.setSize (total);
        return juce::Result::ok();
    }

    juce::Result createNew (const juce::File& file, const juce::MemoryBlock& content)
    {
        // The bytes are written under a temporary name and then linked to the file's name,
        // which fails when that name exists: nobody ever sees a half-written file, and a
        // file created meanwhile by someone else is left alone.
        juce::File temporary;
        const auto written = writeTemporaryBeside (file, content, {}, temporary);

        if (written.failed())
            return written;

        const auto linked = ::link (pathOf (temporary), pathOf (file)) == 0;
        const auto error = errno;
        ::unlink (pathOf (temporary));

        if (linked)
            return juce::Result::ok();

        if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS)
            return failure (error);

        // A file system without links: an exclusive create, written in place.
        const auto createError = createWithContent (file, content, {});
        return createError == 0 ? juce::Result::ok() : failure (createError);
    }

    juce::Result replace (const juce::File& file, const juce::MemoryBlock& content)
    {
        const auto target = followLinks (file);

        if (! target.has_value())
            return failure (errno);

        struct stat info;
        std::optional<mode_t> mode;

        if (::stat (pathOf (*target), &info) == 0)
        {
            if (S_ISDIR (info.st_mode))
                return failure (EISDIR);

            if (! mayWrite (*target, info))
                return failure (EACCES);

            mode = static_cast<mode_t> (info.st_mode & 07777);
        }

        // Written beside the target and moved over it only once every byte is there, so a
        // failed write leaves the old file as it was; the move stays inside one folder, so
        // it replaces the file in one step.
        juce::File temporary;
        const auto written = writeTemporaryBeside (*target, content, mode, temporary);

        if (written.failed())
            return written;

        if (::rename (pathOf (temporary), pathOf (*target)) != 0)
        {
            const auto error = errno;
            ::unlink (pathOf (temporary));
            return failure (error);
        }

        return juce::Result::ok();
    }
   #else
    // Windows has neither named pipes in folders nor devices behind file names that a
    // user could list, and its file APIs replace and create files in their own way.
    bool isRegularFile (const juce::File& file) { return file.existsAsFile(); }
    bool isFolder (const juce::File& file) { return file.isDirectory(); }

    juce::Result read (const juce::File& file, juce::MemoryBlock& content)
    {
        content.reset();

        if (! file.existsAsFile())
            return juce::Result::fail (file.exists() ? notARegularFile : describeError (ENOENT));

        juce::FileInputStream stream (file);

        if (! stream.openedOk())
            return stream.getStatus();

        if (stream.getTotalLength() > maximumPresetSize)
            return juce::Result::fail (tooLarge());

        stream.readIntoMemoryBlock (content, maximumPresetSize + 1);
        return content.getSize() > (size_t) maximumPresetSize ? juce::Result::fail (tooLarge()) : juce::Result::ok();
    }

    static juce::Result writeTemporary (const juce::File& temporary, const juce::MemoryBlock& content)
    {
        juce::FileOutputStream stream (temporary);

        if (! stream.openedOk())
            return stream.getStatus();

        if (! stream.write (content.getData(), content.getSize()))
            return juce::Result::fail (describeError (ENOSPC));

        stream.flush();
        return stream.getStatus();
    }

    juce::Result createNew (const juce::File& file, const juce::MemoryBlock& content)
    {
        const auto temporary = temporaryBeside (file);
        auto result = writeTemporary (temporary, content);

        // MoveFileEx without its replace flag fails when the name exists.
        if (result.wasOk() && ! MoveFileExW (temporary.getFullPathName().toWideCharPointer(), file.getFullPathName().toWideCharPointer(), 0))
            result = juce::Result::fail (describeError (EEXIST));

        temporary.deleteFile();
        return result;
    }

    juce::Result replace (const juce::File& file, const juce::MemoryBlock& content)
    {
        if (file.exists() && ! file.hasWriteAccess())
            return juce::Result::fail (describeError (EACCES));

        const auto temporary = temporaryBeside (file);
        auto result = writeTemporary (temporary, content);

        if (result.wasOk() && ! MoveFileExW (temporary.getFullPathName().toWideCharPointer(), file.getFullPathName().toWideCharPointer(), MOVEFILE_REPLACE_EXISTING))
            result = juce::Result::fail (describeError (EACCES));

        temporary.deleteFile();
        return result;
    }
   #endif

    juce::Result createFolder (const juce::File& folder)
    {
        if (isFolder (folder))
            return juce::Result::ok();

        if (folder.exists())
            return failure (ENOTDIR);

        // Where the documents folder is the root itself (or lies directly below a root
        // that lacks it), nothing is created: a folder of ours never lands in the root.
        auto existing = folder.getParentDirectory();

        while (! existing.exists() && ! existing.isRoot())
            existing = existing.getParentDirectory();

        if (existing.isRoot())
            return juce::Result::fail ("Folders are not created in the root of the file system.");

        const auto created = folder.createDirectory();
        return isFolder (folder) ? juce::Result::ok() : created;
    }
} // namespace PresetFiles
