# nlohmann-json is header-only, so both builds use Debian's copy. The cross build must not see
# the rest of the host's /usr/include, so it gets a folder holding only that library.
if(CMAKE_CROSSCOMPILING)
  find_path(TESSOVI_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(json_headers ${CMAKE_BINARY_DIR}/host-headers)
  file(MAKE_DIRECTORY ${json_headers})
  file(CREATE_LINK ${TESSOVI_NLOHMANN_INCLUDE}/nlohmann ${json_headers}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${json_headers})
else()
  find_package(nlohmann_json 3 REQUIRED)
endif()
