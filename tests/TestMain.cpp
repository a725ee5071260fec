#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>

// Every test program of the project starts here. Each run gets a fresh home folder, so the
// presets that processors (also those inside a loaded plug-in) write never touch the real ones.
int main (int argc, char** argv)
{
    char homeTemplate[] = "/tmp/crundel-tests-XXXXXX";
    const char* home = mkdtemp (homeTemplate);

    if (home == nullptr)
        return 1;

    setenv ("HOME", home, 1);
    unsetenv ("XDG_CONFIG_HOME");

    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    juce::File (juce::CharPointer_UTF8 (home)).deleteRecursively();
    return result;
}
