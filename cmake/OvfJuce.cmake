# The JUCE modules are compiled once into one static library that every JUCE-backed
# target of this project links; the plug-in adds only its client module on top.
#
# The settings below are the ones every target shares. Two are left to the targets: the
# standalone/plug-in switch JUCE_STANDALONE_APPLICATION, which juce_add_gui_app and
# juce_add_plugin set for their own targets (no module source of this JUCE reads it), and
# JUCE_PLUGINHOST_VST3, off by default, which only the test program that hosts the plug-in
# turns on, compiling the hosting code itself. Neither changes what the modules compile to.

set(OVF_JUCE_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    # Debug builds would print JUCE's version first; what the application prints is its own.
    JUCE_DISABLE_JUCE_VERSION_PRINTING=1)

add_library(ovf_juce_modules STATIC)
target_link_libraries(ovf_juce_modules
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_utils)
target_compile_definitions(ovf_juce_modules PUBLIC ${OVF_JUCE_DEFINITIONS})
# JUCE's own sources are not ours to warn about.
target_compile_options(ovf_juce_modules PRIVATE -w)
# Nor is their undefined behaviour ours to chase: in a tree with AddressSanitizer they get
# that alone, lightly optimised and with line tables only. UndefinedBehaviorSanitizer at full
# optimisation made them the slowest part of the whole build.
if(OVF_SANITIZE MATCHES "address")
    target_compile_options(ovf_juce_modules PRIVATE -fno-sanitize=undefined -O1 -g1)
endif()
# Users see the module headers and settings exactly as the modules were compiled.
target_include_directories(ovf_juce_modules SYSTEM INTERFACE
    $<TARGET_PROPERTY:ovf_juce_modules,INCLUDE_DIRECTORIES>)
target_compile_definitions(ovf_juce_modules INTERFACE
    $<TARGET_PROPERTY:ovf_juce_modules,COMPILE_DEFINITIONS>)
target_compile_options(ovf_juce_modules INTERFACE -Wno-dangling-pointer)

# Debian's JUCE uses the system's image libraries, which its module targets do not link.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OVF_JUCE_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg)
target_link_libraries(ovf_juce_modules PUBLIC PkgConfig::OVF_JUCE_IMAGE_LIBS)
if(WIN32)
    # The Windows build links them statically, with what they need in turn (zlib).
    target_link_libraries(ovf_juce_modules PUBLIC ${OVF_JUCE_IMAGE_LIBS_STATIC_LDFLAGS})
endif()

# The UI font is compiled into every deliverable as a byte block (namespace EmbeddedFonts).
# It is not kept in git; scripts/fetch-resources.sh puts it in place.
set(OVF_EMBEDDED_FONT ${PROJECT_SOURCE_DIR}/resources/fonts/Nunito.ttf)
if(NOT EXISTS ${OVF_EMBEDDED_FONT})
    message(FATAL_ERROR "The UI font ${OVF_EMBEDDED_FONT} is missing: run scripts/fetch-resources.sh first.")
endif()
juce_add_binary_data(ovf_embedded_fonts
    NAMESPACE EmbeddedFonts
    HEADER_NAME EmbeddedFonts.h
    SOURCES ${OVF_EMBEDDED_FONT})
# juceaide's rule depends only on the list of file names; a replaced font must regenerate too.
add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_ovf_embedded_fonts/JuceLibraryCode/BinaryData1.cpp
    APPEND DEPENDS ${OVF_EMBEDDED_FONT})

# The maker's name, which both deliverables carry (the plug-in's vendor string, the
# application's version block), lives with the project's other own constants.
file(STRINGS ${PROJECT_SOURCE_DIR}/app/ui/SetupController.h ovf_vendor_line REGEX "vendorName = \"[^\"]*\"")
if(NOT ovf_vendor_line MATCHES "vendorName = \"([^\"]+)\"")
    message(FATAL_ERROR "app/ui/SetupController.h: no vendorName found")
endif()
set(OVF_VENDOR "${CMAKE_MATCH_1}")
