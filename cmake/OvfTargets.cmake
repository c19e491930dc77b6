# Sources are found by folder. A file whose name starts with "J" uses JUCE and goes into
# the JUCE-backed library; everything else is platform-neutral and builds without JUCE.

# Our own code builds free of warnings; JUCE's modules and the generated code keep their own
# flags (-w). OVF_WERROR=OFF is for trying a compiler the project has not met yet.
option(OVF_WERROR "Warnings in our own code fail the build" ON)
set(OVF_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
if(OVF_WERROR)
    list(APPEND OVF_WARNINGS -Werror)
endif()

function(ovf_split_sources out_core out_juce)
    set(core)
    set(juce)
    foreach(dir ${ARGN})
        file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
        foreach(f ${found})
            get_filename_component(name ${f} NAME)
            if(name MATCHES "^J" OR dir MATCHES "^framework/juce")
                list(APPEND juce ${f})
            else()
                list(APPEND core ${f})
            endif()
        endforeach()
    endforeach()
    set(${out_core} ${core} PARENT_SCOPE)
    set(${out_juce} ${juce} PARENT_SCOPE)
endfunction()

ovf_split_sources(OVF_CORE_SOURCES OVF_JUCE_SOURCES
    framework/core extras app/model app/engine app/ui framework/juce)
# The plug-in's own code: what builds without JUCE joins the core library, the rest is the
# plug-in's library, shared by the plug-in, its tests and its benchmark.
ovf_split_sources(OVF_VST3_CORE_SOURCES OVF_VST3_SOURCES hosts/vst3)
list(APPEND OVF_CORE_SOURCES ${OVF_VST3_CORE_SOURCES})

add_library(ovf_core STATIC ${OVF_CORE_SOURCES})
target_include_directories(ovf_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(ovf_core PUBLIC nlohmann_json::nlohmann_json Threads::Threads)
target_compile_options(ovf_core PRIVATE ${OVF_WARNINGS})

if(OVF_WITH_JUCE)
    if(OVF_JUCE_SOURCES)
        add_library(ovf_juce STATIC ${OVF_JUCE_SOURCES})
    else()
        add_library(ovf_juce INTERFACE)
    endif()
    get_target_property(ovf_juce_type ovf_juce TYPE)
    if(ovf_juce_type STREQUAL "INTERFACE_LIBRARY")
        target_link_libraries(ovf_juce INTERFACE ovf_core ovf_juce_modules ovf_embedded_fonts)
    else()
        target_link_libraries(ovf_juce PUBLIC ovf_core ovf_juce_modules ovf_embedded_fonts)
        target_compile_options(ovf_juce PRIVATE ${OVF_WARNINGS})
    endif()
endif()

if(OVF_WITH_JUCE AND OVF_VST3_SOURCES)
    add_library(ovf_vst3 STATIC ${OVF_VST3_SOURCES})
    target_link_libraries(ovf_vst3 PUBLIC ovf_juce)
    target_compile_options(ovf_vst3 PRIVATE ${OVF_WARNINGS})
endif()
