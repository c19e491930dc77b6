# How JUCE's Linux window peer paints, changed in a patched copy of its module.
#
# JUCE 7.0.5's Linux peer paints only from a timer at the display's refresh rate (100 Hz
# where the display names none, as under Xvfb), and that timer runs for as long as the
# window exists: an application at rest still wakes its timer thread and its message thread
# a hundred times a second, and one that repaints at 60 Hz pays for both rates. Here a repaint
# is painted when the message loop next gets to it, with every other one asked for until then,
# as on the other platforms; the timer runs only while a paint is held back by one still in
# flight (the display server has not taken the last) or somebody listens to the peer's
# vertical blanks, and stops once nothing is left to paint. What repaints keeps its own pace
# (the pad at most 60 times a second). The peer keeps its back buffer for the next paint (it
# used to let it go after 3 s without one), and does not clear what an opaque window is about
# to paint over. Each paint is sent to the display at once: the resting timer used to send it
# on its next tick, and without that tick it waited in the connection's buffer for the next
# event to come in (a window uncovered at rest stayed as the cover left it). Nothing of ours
# uses vblank listeners; one added to a peer at rest would wait for its next repaint.
#
# The module is copied into the build tree; each edit must find its text exactly once, so a
# different JUCE fails the configure step instead of building unpatched.

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

set(_ovf_basics_source "${JUCE_MODULES_DIR}/juce_gui_basics")
set(_ovf_basics_copy "${CMAKE_BINARY_DIR}/juce-patched/juce_gui_basics")
set(_ovf_peer_file "native/juce_linux_Windowing.cpp")

function(_ovf_replace_once text_var old new)
    string(FIND "${${text_var}}" "${old}" first)
    string(FIND "${${text_var}}" "${old}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR "JUCE's ${_ovf_peer_file} is not the one the paint edits were made for.")
    endif()
    string(REPLACE "${old}" "${new}" replaced "${${text_var}}")
    set(${text_var} "${replaced}" PARENT_SCOPE)
endfunction()

file(READ "${_ovf_basics_source}/${_ovf_peer_file}" _ovf_peer)

_ovf_replace_once(_ovf_peer [=[
        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
    }
]=] [=[
        if (repainter != nullptr)
        {
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));

            // Painted when the message loop next gets to it, together with every other repaint
            // asked for until then; the vblank timer rests.
            if (! vBlankManager.isTimerRunning())
                paintSoon.triggerAsyncUpdate();
        }
    }
]=])

_ovf_replace_once(_ovf_peer [=[
        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();
    }
]=] [=[
        if (repainter != nullptr)
        {
            if (! repainter->isIdle())
                repainter->dispatchDeferredRepaints();

            if (vBlankListeners.isEmpty() && repainter->isIdle())
                vBlankManager.stopTimer();
        }
    }

    void paintWithoutTimer()
    {
        if (repainter == nullptr || vBlankManager.isTimerRunning())
            return;

        repainter->dispatchDeferredRepaints();

        // Held back by a paint still in flight: the timer takes it.
        if (! repainter->isIdle())
            updateVBlankTimer();
    }

    struct PaintSoon  : public AsyncUpdater
    {
        explicit PaintSoon (LinuxComponentPeer& p)  : peer (p) {}
        ~PaintSoon() override                        { cancelPendingUpdate(); }
        void handleAsyncUpdate() override            { peer.paintWithoutTimer(); }
        LinuxComponentPeer& peer;
    };
]=])

_ovf_replace_once(_ovf_peer [=[
    LinuxVBlankManager vBlankManager { [this]() { onVBlank(); } };
]=] [=[
    LinuxVBlankManager vBlankManager { [this]() { onVBlank(); } };
    PaintSoon paintSoon { *this };
]=])

_ovf_replace_once(_ovf_peer [=[
        void repaint (Rectangle<int> area)
        {
]=] [=[
        // A paint still in flight is finished by the event loop, which counts its completion.
        bool isIdle() const     { return regionsNeedingRepaint.isEmpty(); }

        void repaint (Rectangle<int> area)
        {
]=])

_ovf_replace_once(_ovf_peer [=[
                for (auto& i : originalRepaintRegion)
                   XWindowSystem::getInstance()->blitToWindow (peer.windowH, image, i, totalArea);
]=] [=[
                for (auto& i : originalRepaintRegion)
                   XWindowSystem::getInstance()->blitToWindow (peer.windowH, image, i, totalArea);

                // Sent now, not when something next reads from the display.
                {
                    XWindowSystemUtilities::ScopedXLock xLock;
                    X11Symbols::getInstance()->xFlush (XWindowSystem::getInstance()->getDisplay());
                }
]=])

_ovf_replace_once(_ovf_peer [=[
                if (XWindowSystem::getInstance()->canUseARGBImages())
                    for (auto& i : originalRepaintRegion)
]=] [=[
                // An opaque window paints every pixel it repaints over what was there.
                if (XWindowSystem::getInstance()->canUseARGBImages() && ! peer.getComponent().isOpaque())
                    for (auto& i : originalRepaintRegion)
]=])

# Copied again only when JUCE's module or this file changed, so that a rebuild stays a no-op.
set(_ovf_patched_peer "${_ovf_basics_copy}/${_ovf_peer_file}")
if(NOT EXISTS "${_ovf_patched_peer}" OR "${_ovf_basics_source}/${_ovf_peer_file}" IS_NEWER_THAN "${_ovf_patched_peer}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${_ovf_patched_peer}")
    file(REMOVE_RECURSE "${_ovf_basics_copy}")
    file(COPY "${_ovf_basics_source}/" DESTINATION "${_ovf_basics_copy}")
    file(WRITE "${_ovf_patched_peer}" "${_ovf_peer}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_ovf_basics_source}/${_ovf_peer_file}")

# The module's unity source is the copy's, which includes the patched peer; every header is
# still read from JUCE's own folder by everybody else (same text, so one definition).
get_target_property(_ovf_basics_sources juce_gui_basics INTERFACE_SOURCES)
list(TRANSFORM _ovf_basics_sources REPLACE "^${_ovf_basics_source}/juce_gui_basics.cpp$"
     "${_ovf_basics_copy}/juce_gui_basics.cpp")
if(NOT "${_ovf_basics_copy}/juce_gui_basics.cpp" IN_LIST _ovf_basics_sources)
    message(FATAL_ERROR "juce_gui_basics does not compile ${_ovf_basics_source}/juce_gui_basics.cpp as expected.")
endif()
set_target_properties(juce_gui_basics PROPERTIES INTERFACE_SOURCES "${_ovf_basics_sources}")
