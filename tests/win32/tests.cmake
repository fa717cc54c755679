# Windows-only tests: the COM classes in real DirectShow graphs under Wine, and
# the built module through LoadLibrary and COM.
vk_add_tests(win32 vk_filter vk_base ole32 oleaut32 uuid strmiids advapi32 version)
# The test source filter and the guarded allocator in tests/support are built on our base classes.
target_link_libraries(vk_test_support PUBLIC vk_base)

# The module tests reach the built VelKestravindlor.ax only through LoadLibrary,
# COM and the programs that users run. They share the registry of the test prefix,
# so they never run at the same time.
file(GLOB vk_module_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/module_*_test.cpp)
foreach(source ${vk_module_tests})
  get_filename_component(name ${source} NAME_WE)
  add_dependencies(${name} VelKestravindlor framegrab)
  target_compile_definitions(${name} PRIVATE VK_MODULE_FILE="$<TARGET_FILE:VelKestravindlor>"
                                             VK_FRAMEGRAB_FILE="$<TARGET_FILE:framegrab>")
  set_tests_properties(win32.${name} PROPERTIES RESOURCE_LOCK vk_module_registration)
endforeach()

# Compressed files made with ffmpeg before the tests that play them through the
# system's decoders, and ffmpeg's own decode of each.
set(vk_decoded_files_dir ${CMAKE_BINARY_DIR}/decoded_files)
add_test(NAME win32.decoded_files COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/decoded_files.sh ${vk_decoded_files_dir})
set_tests_properties(win32.decoded_files PROPERTIES FIXTURES_SETUP vk_decoded_files)
foreach(name decoded_file_test every_frame_clock_test module_framegrab_test)
  target_compile_definitions(${name} PRIVATE VK_DECODED_FILES_DIR="${vk_decoded_files_dir}")
  set_tests_properties(win32.${name} PROPERTIES FIXTURES_REQUIRED vk_decoded_files)
endforeach()

# framegrab's own pieces that have tests of their own.
target_sources(framegrab_visible_picture_test PRIVATE ${CMAKE_SOURCE_DIR}/examples/framegrab/visible_picture.cpp)
target_include_directories(framegrab_visible_picture_test PRIVATE ${CMAKE_SOURCE_DIR}/examples/framegrab)

# framegrab's full-disk case writes through a link to /dev/full, where every
# write fails for want of space; made afresh before the test runs.
set(vk_full_disk_file ${CMAKE_CURRENT_BINARY_DIR}/framegrab_full_disk.png)
add_test(NAME win32.module_framegrab_full_disk_link COMMAND ${CMAKE_COMMAND} -E create_symlink /dev/full
                                                            ${vk_full_disk_file})
set_tests_properties(win32.module_framegrab_full_disk_link PROPERTIES FIXTURES_SETUP vk_full_disk)
# Appended: the test needs the decoded files too.
set_property(TEST win32.module_framegrab_test APPEND PROPERTY FIXTURES_REQUIRED vk_full_disk)
target_compile_definitions(module_framegrab_test PRIVATE VK_FULL_DISK_FILE="${vk_full_disk_file}")
# The tests that register the test camera reach it, as applications do, through
# the system device enumerator; they share the registry with the module tests.
file(GLOB vk_camera_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/camera_*_test.cpp
     ${CMAKE_CURRENT_LIST_DIR}/module_framegrab_device_test.cpp)
foreach(source ${vk_camera_tests})
  get_filename_component(name ${source} NAME_WE)
  add_dependencies(${name} vk_test_camera VelKestravindlor framegrab)
  target_compile_definitions(${name} PRIVATE VK_TEST_CAMERA_FILE="$<TARGET_FILE:vk_test_camera>")
  if(NOT name MATCHES "^module_")
    target_compile_definitions(${name} PRIVATE VK_MODULE_FILE="$<TARGET_FILE:VelKestravindlor>"
                                               VK_FRAMEGRAB_FILE="$<TARGET_FILE:framegrab>")
  endif()
  set_tests_properties(win32.${name} PROPERTIES RESOURCE_LOCK vk_module_registration)
endforeach()

# The result codes the release's README lists, against the module.
target_compile_definitions(module_documented_codes_test PRIVATE VK_README_FILE="${CMAKE_SOURCE_DIR}/package/README.txt")
