#include "WindowCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>

#include <mutex>

namespace crundel::host
{
    namespace
    {
        /** Xlib, reached as the framework reaches it: loaded at run time, not linked. */
        struct Xlib
        {
            Xlib()
            {
                if (auto* library = dlopen ("libX11.so.6", RTLD_NOW))
                {
                    openDisplay = reinterpret_cast<decltype (openDisplay)> (dlsym (library, "XOpenDisplay"));
                    getImage = reinterpret_cast<decltype (getImage)> (dlsym (library, "XGetImage"));
                    sync = reinterpret_cast<decltype (sync)> (dlsym (library, "XSync"));
                    defaultRootWindow = reinterpret_cast<decltype (defaultRootWindow)> (dlsym (library, "XDefaultRootWindow"));
                    queryTree = reinterpret_cast<decltype (queryTree)> (dlsym (library, "XQueryTree"));
                    getWMName = reinterpret_cast<decltype (getWMName)> (dlsym (library, "XGetWMName"));
                    getWindowAttributes = reinterpret_cast<decltype (getWindowAttributes)> (dlsym (library, "XGetWindowAttributes"));
                    translateCoordinates = reinterpret_cast<decltype (translateCoordinates)> (dlsym (library, "XTranslateCoordinates"));
                    free = reinterpret_cast<decltype (free)> (dlsym (library, "XFree"));
                    setErrorHandler = reinterpret_cast<decltype (setErrorHandler)> (dlsym (library, "XSetErrorHandler"));
                }

                if (openDisplay != nullptr && getImage != nullptr && sync != nullptr)
                    display = openDisplay (nullptr);
            }

            /** True when the windows can be looked for and measured. */
            bool canFindWindows() const noexcept
            {
                return display != nullptr && defaultRootWindow != nullptr && queryTree != nullptr && getWMName != nullptr
                    && getWindowAttributes != nullptr && translateCoordinates != nullptr && free != nullptr
                    && setErrorHandler != nullptr;
            }

            /** The windows of other clients may close at any moment, and a request about one
                that has gone fails with BadWindow, which Xlib's default handler answers by
                ending the process. Errors are made non-fatal before each use (every call
                checks its result), since a test may look for windows before it has opened
                one of its own, which is when the window tests make them non-fatal. */
            void ignoreErrors()
            {
                if (setErrorHandler != nullptr)
                    setErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
            }

            Display* (*openDisplay) (const char*) = nullptr;
            XImage* (*getImage) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int) = nullptr;
            int (*sync) (Display*, Bool) = nullptr;
            Window (*defaultRootWindow) (Display*) = nullptr;
            Status (*queryTree) (Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
            Status (*getWMName) (Display*, Window, XTextProperty*) = nullptr;
            Status (*getWindowAttributes) (Display*, Window, XWindowAttributes*) = nullptr;
            Bool (*translateCoordinates) (Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
            int (*free) (void*) = nullptr;
            XErrorHandler (*setErrorHandler) (XErrorHandler) = nullptr;

            // A connection of our own, open for the rest of the program. Tests use it from
            // more than one thread (one that watches for a plug-in's dialog while the test
            // waits in the host's message loop), one call at a time.
            Display* display = nullptr;
            std::mutex mutex;
        };

        Xlib& getXlib()
        {
            static Xlib xlib;
            return xlib;
        }

        /** The XTEST extension's fake input, on the same connection. */
        struct XTest
        {
            XTest()
            {
                if (auto* library = dlopen ("libXtst.so.6", RTLD_NOW))
                {
                    fakeMotion = reinterpret_cast<decltype (fakeMotion)> (dlsym (library, "XTestFakeMotionEvent"));
                    fakeButton = reinterpret_cast<decltype (fakeButton)> (dlsym (library, "XTestFakeButtonEvent"));
                }
            }

            bool isAvailable() const noexcept { return fakeMotion != nullptr && fakeButton != nullptr; }

            int (*fakeMotion) (Display*, int, int, int, unsigned long) = nullptr;
            int (*fakeButton) (Display*, unsigned int, Bool, unsigned long) = nullptr;
        };
    } // namespace

    std::vector<std::uint32_t> captureWindowArea (void* nativeWindow, int x, int y, int width, int height)
    {
        auto& xlib = getXlib();
        const std::lock_guard<std::mutex> lock (xlib.mutex);

        if (xlib.display == nullptr || nativeWindow == nullptr || width <= 0 || height <= 0)
            return {};

        xlib.ignoreErrors();
        xlib.sync (xlib.display, False);
        auto* image = xlib.getImage (xlib.display, (Drawable) reinterpret_cast<std::uintptr_t> (nativeWindow),
                                     x, y, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);

        if (image == nullptr)
            return {};

        std::vector<std::uint32_t> pixels;
        pixels.reserve ((size_t) width * (size_t) height);

        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels.push_back ((std::uint32_t) (XGetPixel (image, column, row) & 0xffffff));

        XDestroyImage (image);
        return pixels;
    }

    bool clickOnScreen (int x, int y)
    {
        auto& xlib = getXlib();
        static XTest xtest;
        const std::lock_guard<std::mutex> lock (xlib.mutex);

        if (xlib.display == nullptr || ! xtest.isAvailable())
            return false;

        constexpr unsigned int leftButton = 1;
        constexpr int defaultScreen = -1;

        xtest.fakeMotion (xlib.display, defaultScreen, x, y, CurrentTime);
        xtest.fakeButton (xlib.display, leftButton, True, CurrentTime);
        xtest.fakeButton (xlib.display, leftButton, False, CurrentTime);

        // Then out of the way, to the screen's far corner, where no test's window lies: a
        // pointer left over a window would hover its controls.
        const auto screen = DefaultScreen (xlib.display);
        xtest.fakeMotion (xlib.display, defaultScreen, DisplayWidth (xlib.display, screen) - 1, DisplayHeight (xlib.display, screen) - 1, CurrentTime);
        xlib.sync (xlib.display, False);
        return true;
    }

    std::vector<unsigned long> findWindowsTitled (const std::string& title)
    {
        auto& xlib = getXlib();
        const std::lock_guard<std::mutex> lock (xlib.mutex);
        std::vector<unsigned long> found;

        if (! xlib.canFindWindows())
            return found;

        xlib.ignoreErrors();
        xlib.sync (xlib.display, False);
        Window root = None, parent = None, *children = nullptr;
        unsigned int numChildren = 0;

        if (xlib.queryTree (xlib.display, xlib.defaultRootWindow (xlib.display), &root, &parent, &children, &numChildren) == 0)
            return found;

        for (unsigned int i = 0; i < numChildren; ++i)
        {
            // The framework stores titles as UTF-8 text, which XFetchName does not return.
            XTextProperty name {};

            if (xlib.getWMName (xlib.display, children[i], &name) != 0 && name.value != nullptr)
            {
                if (name.format == 8 && title == std::string (reinterpret_cast<const char*> (name.value), name.nitems))
                    found.push_back (children[i]);

                xlib.free (name.value);
            }
        }

        if (children != nullptr)
            xlib.free (children);

        return found;
    }

    std::optional<ScreenArea> screenAreaOf (unsigned long window)
    {
        auto& xlib = getXlib();
        const std::lock_guard<std::mutex> lock (xlib.mutex);
        XWindowAttributes attributes {};
        int x = 0, y = 0;
        Window child = None;

        if (! xlib.canFindWindows())
            return {};

        xlib.ignoreErrors();

        if (xlib.getWindowAttributes (xlib.display, window, &attributes) == 0
            || ! xlib.translateCoordinates (xlib.display, window, xlib.defaultRootWindow (xlib.display), 0, 0, &x, &y, &child))
            return {};

        return ScreenArea { x, y, attributes.width, attributes.height };
    }
} // namespace crundel::host
