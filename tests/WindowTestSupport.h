#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

/** What every window test needs, for the test program that links the plug-in's code and
    for the one that loads the built bundle alike: only the framework is used here. */
namespace crundel::test
{
    /** Test processes that touch the window's shared settings file take this lock first. */
    inline constexpr const char* windowSettingsLockName = "crundel3-window-settings-test-lock";

    /** Makes X errors non-fatal, as the framework does for its own applications (it leaves
        them to the host otherwise). Without a window manager, some window properties the
        framework asks for do not exist, and Xlib's default handler would end the program. */
    inline void ignoreXErrors()
    {
        using ErrorHandler = int (*) (void*, void*);
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

        static const bool installed = []
        {
            juce::Desktop::getInstance(); // opens the display, loading Xlib

            if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
                if (auto* setHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
                    setHandler ([] (void*, void*) { return 0; });

            return true;
        }();

        juce::ignoreUnused (installed);
    }
} // namespace crundel::test
