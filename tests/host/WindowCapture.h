#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace crundel::host
{
    /** Reads what the X server shows of an area of a native window, its child windows
        included (a loaded plug-in draws into a child window of its own, with its own copy
        of the framework): one 0xRRGGBB value per pixel, row by row. Empty when the area
        cannot be read. Kept apart from the framework's headers, which clash with Xlib's. */
    std::vector<std::uint32_t> captureWindowArea (void* nativeWindow, int x, int y, int width, int height);

    /** Moves the X server's pointer to a point of the screen and clicks the left button
        there, as a user would (through the XTEST extension, loaded at run time): the click
        goes to whichever window shows at that point. The pointer is then left in the
        screen's bottom-right corner. False when the click could not be sent. */
    bool clickOnScreen (int x, int y);

    /** The top-level windows whose title is the given text (a loaded plug-in's message
        boxes and dialogs are top-level windows of its own). */
    std::vector<unsigned long> findWindowsTitled (const std::string& title);

    struct ScreenArea
    {
        int x, y, width, height;
    };

    /** Where a window lies on the screen. */
    std::optional<ScreenArea> screenAreaOf (unsigned long window);
} // namespace crundel::host
