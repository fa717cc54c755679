# The filter's COM classes (Windows only).
add_library(vk_filter STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/filter_setup.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame_capture_filter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame_capture_negotiation.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame_capture_transform.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame_capture_access.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame_capture_frame_info.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame_capture_stream_state.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/frame_capture_input_pin.cpp
)
target_include_directories(vk_filter PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(vk_filter PUBLIC vk_capture_core vk_base vk_public_headers)
