# Online play in the page (included by web.cmake): the client of
# src/online/web_client.cpp (hb_online), whose requests web/online.js makes
# through the browser's fetch. The Node program plays offline only.
target_link_libraries(hatakebuster PRIVATE hb_online)
target_compile_definitions(hatakebuster PRIVATE HB_ONLINE_WEB)
target_link_options(hatakebuster PRIVATE "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/online.js")
set_property(TARGET hatakebuster APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/web/online.js")

# The page's part, web/online_page.js, is copied into the page's folder with
# the page (web.cmake).
