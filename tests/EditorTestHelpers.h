#pragma once

#include "ProcessorTestHelpers.h"
#include "TessaformAudioProcessorEditor.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace crundel::test
{
    /** Holds the window's settings files for one test: waits for any other test process
        using them, starts the test with no stored ratio, and puts back whatever was
        there before (the common file lives outside the temporary home). */
    class ScopedWindowSettings
    {
    public:
        ScopedWindowSettings()
        {
            lock.enter();

            auto userOptions = TessaformAudioProcessorEditor::getSettingsOptions();
            userOptions.commonToAllUsers = false;
            userFile = userOptions.getDefaultFile();
            commonFile = TessaformAudioProcessorEditor::getSettingsOptions().getDefaultFile();

            commonFileExisted = commonFile.existsAsFile();

            if (commonFileExisted)
                commonFile.loadFileAsData (commonFileContent);

            commonFile.deleteFile();
            userFile.deleteFile();
        }

        ~ScopedWindowSettings()
        {
            if (commonFileExisted)
                commonFile.replaceWithData (commonFileContent.getData(), commonFileContent.getSize());
            else
                commonFile.deleteFile();

            userFile.deleteFile();
            lock.exit();
        }

        /** Stores a "sizeRatio" text where the window reads it. */
        void storeSizeRatio (const juce::String& text)
        {
            juce::ApplicationProperties properties;
            properties.setStorageParameters (TessaformAudioProcessorEditor::getSettingsOptions());
            auto* settings = properties.getCommonSettings (true);
            ASSERT_NE (settings, nullptr);
            settings->setValue (TessaformAudioProcessorEditor::sizeRatioKey, text);
            settings->saveIfNeeded();
        }

        /** Reads the stored "sizeRatio" text from the file, as a reopened window would. */
        juce::String readSizeRatio()
        {
            juce::ApplicationProperties properties;
            properties.setStorageParameters (TessaformAudioProcessorEditor::getSettingsOptions());
            auto* settings = properties.getCommonSettings (true);
            return settings != nullptr ? settings->getValue (TessaformAudioProcessorEditor::sizeRatioKey) : juce::String();
        }

    private:
        juce::InterProcessLock lock { windowSettingsLockName };
        juce::File commonFile, userFile;
        bool commonFileExisted = false;
        juce::MemoryBlock commonFileContent;
    };

    /** Puts a component on the desktop while it lives, so that real mouse events reach it. */
    class ScopedDesktopWindow
    {
    public:
        explicit ScopedDesktopWindow (juce::Component& c) : component (c)
        {
            ignoreXErrors();
            component.setTopLeftPosition (0, 0);
            component.addToDesktop (0);
            component.setVisible (true);
        }

        ~ScopedDesktopWindow() { component.removeFromDesktop(); }

    private:
        juce::Component& component;
    };

    /** Sends a left click at a point of a component that is on the desktop, through its window. */
    inline void clickAt (juce::Component& window, juce::Point<float> position)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);

        static juce::int64 time = juce::Time::currentTimeMillis();
        time += 1000; // far apart, so two clicks never make a double-click

        using Type = juce::MouseInputSource::InputSourceType;
        const auto pressure = juce::MouseInputSource::defaultPressure;
        peer->handleMouseEvent (Type::mouse, position, juce::ModifierKeys(), pressure, 0.0f, time);
        peer->handleMouseEvent (Type::mouse, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), pressure, 0.0f, time + 1);
        peer->handleMouseEvent (Type::mouse, position, juce::ModifierKeys(), pressure, 0.0f, time + 2);
    }

    /** Clicks the centre of a child, wherever its transform puts it in the window. */
    inline void clickOn (juce::Component& window, juce::Component& child)
    {
        clickAt (window, window.getLocalArea (&child, child.getLocalBounds()).toFloat().getCentre());
    }

    /** A mouse event of the main mouse source on a component, for calling handlers directly. */
    inline juce::MouseEvent mouseEventOn (juce::Component& component, int numberOfClicks = 1)
    {
        const auto position = component.getLocalBounds().toFloat().getCentre();
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, now, position, now, numberOfClicks, false };
    }

    /** Lets posted messages (asynchronous change notifications) arrive. */
    inline void dispatchPendingMessages()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    /** Paints a component into a fresh transparent ARGB image of its size. */
    inline juce::Image renderComponent (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
        return image;
    }

    /** True when two images have the same size and the same pixels. */
    inline bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        const auto ca = a.convertedToFormat (juce::Image::ARGB);
        const auto cb = b.convertedToFormat (juce::Image::ARGB);
        const juce::Image::BitmapData da (ca, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (cb, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) a.getWidth() * 4) != 0)
                return false;

        return true;
    }

    /** The part (x, y, w, h) of an image drawn alone into a w x h transparent image. */
    inline juce::Image cropOf (const juce::Image& source, int x, int y, int w, int h)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        g.drawImage (source, 0, 0, w, h, x, y, w, h, false);
        return image;
    }

    /** Where the window's snapshots go: $CRUNDEL_SNAPSHOT_DIR, or "snapshots" in the build folder. */
    inline juce::File getSnapshotFolder()
    {
        const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("CRUNDEL_SNAPSHOT_DIR", {});

        if (fromEnvironment.isNotEmpty())
            return juce::File (fromEnvironment);

        // The test program lives in <build>/tests/.
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
            .getParentDirectory()
            .getParentDirectory()
            .getChildFile ("snapshots");
    }
} // namespace crundel::test
