#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>

// The module and the processors built directly both write presets under the home folder:
// give them a fresh one.
int main (int argc, char** argv)
{
    char homeTemplate[] = "/tmp/crundel-aax-tests-XXXXXX";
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
