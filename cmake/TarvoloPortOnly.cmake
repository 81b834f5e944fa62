# The lean build of the port for another system (scripts/test-windows): the platform library with
# its native backend, orv, the detection walk of the engine, the port conformance tests and a scan
# of the local computer, with GoogleTest built from source by
# the same compiler. Nothing else of the program and none of its other libraries.

# nlohmann_json is header-only: its own folder of the build machine, never the whole /usr/include.
set(TARVOLO_JSON_INCLUDE_DIR /usr/include/nlohmann CACHE PATH "Folder of nlohmann/json.hpp's headers")
set(_json_root ${CMAKE_BINARY_DIR}/_deps/json)
file(MAKE_DIRECTORY ${_json_root})
file(CREATE_LINK ${TARVOLO_JSON_INCLUDE_DIR} ${_json_root}/nlohmann SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${_json_root})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

add_subdirectory(src/platform)
add_subdirectory(src/orv)

# The part of the engine that a detection walk needs. The rest of the engine needs the store and
# the settings, whose libraries (SQLite, OpenSSL) have no build for this compiler here.
set(_walk detection detection_line script_grammar script_text file_md5 remote_registry path_variables
          fetch_variables special_folders user_profile)
list(TRANSFORM _walk PREPEND ${PROJECT_SOURCE_DIR}/src/engine/)
list(TRANSFORM _walk APPEND .cpp)
add_library(tarvolo_engine_walk STATIC ${_walk})
target_include_directories(tarvolo_engine_walk PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tarvolo_engine_walk PUBLIC tarvolo_flags tarvolo_orv tarvolo_platform)

if(TARVOLO_WITH_TESTS)
    set(TARVOLO_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian's googletest)")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(${TARVOLO_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL SYSTEM)
    foreach(_lib gtest gtest_main gmock)
        if(NOT TARGET GTest::${_lib})
            add_library(GTest::${_lib} ALIAS ${_lib})
        endif()
    endforeach()
    enable_testing()
    add_subdirectory(tests/conformance)
    add_subdirectory(tests/localscan)
endif()
