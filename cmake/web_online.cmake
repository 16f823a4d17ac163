# Online play in the page (included by web.cmake): the client of
# src/online/web_client.cpp (hb_online), whose requests web/online.js makes
# through the browser's fetch. The Node program plays offline only.
target_link_libraries(hatakebuster PRIVATE hb_online)
target_compile_definitions(hatakebuster PRIVATE HB_ONLINE_WEB)
target_link_options(hatakebuster PRIVATE "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/online.js")
set_property(TARGET hatakebuster APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/web/online.js")

# The page's part, beside index.html.
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/online_page.js"
  COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_SOURCE_DIR}/web/online_page.js"
          "${CMAKE_BINARY_DIR}/online_page.js"
  DEPENDS "${CMAKE_SOURCE_DIR}/web/online_page.js")
add_custom_target(web_online_page ALL DEPENDS "${CMAKE_BINARY_DIR}/online_page.js")
add_dependencies(hatakebuster web_online_page)
