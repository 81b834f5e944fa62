# Every compiler flag of the project lives on this one INTERFACE target.
add_library(tarvolo_flags INTERFACE)
target_compile_features(tarvolo_flags INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)

if(MSVC)
    target_compile_options(tarvolo_flags INTERFACE /W4 /utf-8 /permissive-)
    target_compile_definitions(tarvolo_flags INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
    if(TARVOLO_WERROR)
        target_compile_options(tarvolo_flags INTERFACE /WX)
    endif()
else()
    target_compile_options(tarvolo_flags INTERFACE
        $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor -pedantic-errors>)
    if(WIN32)
        target_compile_definitions(tarvolo_flags INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
    endif()
    if(TARVOLO_WERROR)
        target_compile_options(tarvolo_flags INTERFACE -Werror)
    endif()
    # GCC 12 at -O2 reports string concatenation as an overlapping memcpy and strings moved into
    # a std::variant as maybe-uninitialized: both known false positives of that compiler.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(tarvolo_flags INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict -Wno-maybe-uninitialized>)
    endif()
    if(TARVOLO_FUZZ)
        if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
            message(FATAL_ERROR "TARVOLO_FUZZ needs Clang (CMAKE_CXX_COMPILER=clang++)")
        endif()
        # Coverage for the fuzzer in every library; a UBSan finding ends the run like a crash.
        target_compile_options(tarvolo_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                                       -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
        target_link_options(tarvolo_flags INTERFACE -fsanitize=address,undefined)
    elseif(TARVOLO_ASAN)
        target_compile_options(tarvolo_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
        target_link_options(tarvolo_flags INTERFACE -fsanitize=address,undefined)
    endif()
endif()

# A module library: every .cpp of its folder (and of the listed sub-folders) is a source.
# Sources are globbed so that adding a file needs no CMake edit.
function(tarvolo_module name)
    cmake_parse_arguments(ARG "" "" "SUBDIRS;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(_sub IN LISTS ARG_SUBDIRS)
        file(GLOB _subsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${_sub}/*.cpp
             ${CMAKE_CURRENT_SOURCE_DIR}/${_sub}/*.h)
        list(APPEND _srcs ${_subsrcs})
    endforeach()
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC tarvolo_flags ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()
