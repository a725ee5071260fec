#pragma once

#include <juce_core/juce_core.h>

/**
    Reading and writing preset files without trusting what lies in the presets folder.

    A preset entry may be a link to anything (a device, a named pipe, a file of another
    user) and other instances may write the same folder at the same moment, so a preset is
    read only from a regular file, without ever blocking, and written beside its target
    under a name that is created exclusively, then moved over the target in one step.
    Every failure carries the system's own error text.
*/
namespace PresetFiles
{
    /** A preset is a couple of kilobytes; anything larger than this is not one of ours and
        is not read into memory. */
    inline constexpr juce::int64 maximumPresetSize = 1 << 20;

    /** True when the file, after following links, is a regular file. */
    bool isRegularFile (const juce::File& file);

    /** True when the path, after following links, is a folder. */
    bool isFolder (const juce::File& file);

    /** Reads the whole file into the block. Fails, without blocking and without reading,
        for anything but a regular file of at most maximumPresetSize bytes. */
    juce::Result read (const juce::File& file, juce::MemoryBlock& content);

    /** Creates the file with the content only if no file of that name exists at the moment
        of creation: a file that appears meanwhile is never replaced. */
    juce::Result createNew (const juce::File& file, const juce::MemoryBlock& content);

    /** Replaces the file's content in one step, or creates it. A link is followed: its
        target gets the content and the link stays. The file keeps its permissions; a file
        the user may not write is not replaced. A failed write leaves the old file as it was. */
    juce::Result replace (const juce::File& file, const juce::MemoryBlock& content);

    /** Creates the folder and any missing parents, but never a folder directly in the
        file system's root. Succeeds when the folder exists afterwards. */
    juce::Result createFolder (const juce::File& folder);

    /** The system's text for an error number, such as "No space left on device". */
    juce::String describeError (int errorNumber);
} // namespace PresetFiles
