#pragma once

#include "HostTestHelpers.h"
#include "WindowCapture.h"
#include "../WindowTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <vector>

/** Opening the loaded plug-in's window, as a host does, and looking at what it shows. */
namespace crundel::host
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

        /** Lets the window open at its default size, which it keeps when it is reopened. */
        void forgetStoredSize() { file.deleteFile(); }

    private:
        juce::InterProcessLock lock { crundel::test::windowSettingsLockName };
        juce::File file;
        bool existed = false;
        juce::MemoryBlock content;
    };

    inline void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** The loaded plug-in's window on the desktop, at the top left, while it lives. */
    class OpenWindow
    {
    public:
        explicit OpenWindow (juce::AudioPluginInstance& pluginToShow)
            : plugin (pluginToShow),
              editor (plugin.createEditorIfNeeded())
        {
            crundel::test::ignoreXErrors();

            if (editor != nullptr)
            {
                editor->setTopLeftPosition (0, 0);
                editor->addToDesktop (0);
                editor->setVisible (true);
            }
        }

        ~OpenWindow()
        {
            if (editor != nullptr)
            {
                plugin.editorBeingDeleted (editor.get());
                editor.reset();
                pump (10);
            }
        }

        /** What the window shows now of areas given in its 1914 x 1522 design (scaled with its
            width): the pixels of each area. Empty when the window cannot be read. */
        std::vector<std::vector<std::uint32_t>> captureDesignAreas (const std::vector<juce::Rectangle<float>>& areas)
        {
            std::vector<std::vector<std::uint32_t>> shown;

            if (editor == nullptr || editor->getPeer() == nullptr)
                return shown;

            const auto scale = (float) editor->getWidth() / 1914.0f;

            for (const auto& designArea : areas)
            {
                // Only whole pixels within the area, a pixel in from its edges: a pixel the
                // edge crosses blends in whatever was repainted beside it.
                const auto area = designArea * scale;
                const auto left = (int) std::ceil (area.getX()) + 1;
                const auto top = (int) std::ceil (area.getY()) + 1;
                const auto right = (int) std::floor (area.getRight()) - 1;
                const auto bottom = (int) std::floor (area.getBottom()) - 1;
                shown.push_back (captureWindowArea (editor->getPeer()->getNativeHandle(), left, top, right - left, bottom - top));
            }

            return shown;
        }

        /** The same once the window has painted and stopped changing; empty when it never does. */
        std::vector<std::vector<std::uint32_t>> captureSettledDesignAreas (const std::vector<juce::Rectangle<float>>& areas)
        {
            std::vector<std::vector<std::uint32_t>> previous;
            pump (500);

            for (int attempt = 0; attempt < 40; ++attempt)
            {
                auto shown = captureDesignAreas (areas);

                if (! shown.empty() && shown == previous)
                    return shown;

                previous = std::move (shown);
                pump (100);
            }

            return {};
        }

        /** The window's five value labels, bit depth, sample rate, shift, drive and width,
            as they show once the window has painted and stopped changing. */
        std::vector<std::vector<std::uint32_t>> captureValueLabels()
        {
            return captureSettledDesignAreas ({ { 150, 224, 200, 40 }, { 358, 224, 200, 40 }, { 565, 224, 200, 40 },
                                                { 770, 224, 200, 40 }, { 977, 224, 200, 40 } });
        }

        /** Clicks the centre of an area given in the window's design, through the X server
            as a user's click comes, and lets the window handle it. */
        bool clickOnDesignArea (juce::Rectangle<float> designArea)
        {
            if (editor == nullptr)
                return false;

            const auto centre = editor->localPointToGlobal (designArea.getCentre() * ((float) editor->getWidth() / 1914.0f)).roundToInt();

            if (! clickOnScreen (centre.x, centre.y))
                return false;

            pump (100);
            return true;
        }

        juce::AudioPluginInstance& plugin;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };
} // namespace crundel::host
