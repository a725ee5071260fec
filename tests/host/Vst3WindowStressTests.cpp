#include "HostTestHelpers.h"

#include <dlfcn.h>

using namespace crundel::host;

namespace
{
    /** Keeps the shared all-users settings file of the window as it was, and keeps other
        test programs that touch it waiting meanwhile. */
    class ScopedWindowSettingsFile
    {
    public:
        ScopedWindowSettingsFile()
        {
            lock.enter();

            juce::PropertiesFile::Options options;
            options.applicationName = "Crundel3";
            options.filenameSuffix = "settings";
            options.osxLibrarySubFolder = "Application Support";
            options.commonToAllUsers = true;
            file = options.getDefaultFile();

            existed = file.existsAsFile();

            if (existed)
                file.loadFileAsData (content);
        }

        ~ScopedWindowSettingsFile()
        {
            if (existed)
                file.replaceWithData (content.getData(), content.getSize());
            else
                file.deleteFile();

            lock.exit();
        }

    private:
        juce::InterProcessLock lock { "crundel3-window-settings-test-lock" };
        juce::File file;
        bool existed = false;
        juce::MemoryBlock content;
    };

    /** Without a window manager some window properties the framework asks for do not exist;
        make those X errors non-fatal, as the framework does for its own applications. */
    void ignoreXErrors()
    {
        using ErrorHandler = int (*) (void*, void*);
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

        juce::Desktop::getInstance();

        if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
            if (auto* setHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
                setHandler ([] (void*, void*) { return 0; });
    }

    void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }
} // namespace

TEST (Vst3WindowStress, OpensAndClosesRepeatedlyWhileAudioRunsAndParametersMove)
{
    ScopedWindowSettingsFile settings;
    ignoreXErrors();

    auto plugin = createInstance (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    plugin->prepareToPlay (48000.0, 256);

    BackgroundAudio audio (*plugin, 256, 707);
    juce::Random random (708);

    for (int round = 0; round < 6; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);

        for (int step = 0; step < 5; ++step)
        {
            randomiseParameters (*plugin, random);
            pump (20);
        }

        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);

        plugin->editorBeingDeleted (editor.get());
        editor.reset();
        pump (10);
    }

    audio.stop();
    plugin->releaseResources();

    EXPECT_TRUE (audio.allSamplesWereNormal());
}
