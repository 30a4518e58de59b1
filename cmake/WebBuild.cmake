# Builds the web application (web/) into the build tree; the embedding step compresses it
# into the program. npm packages come from `npm ci` in scripts/setup.sh.
find_program(NPM_EXECUTABLE npm REQUIRED)

set(FOLVENDRIX_WEB_DIR ${PROJECT_SOURCE_DIR}/web CACHE PATH "The web application to build and embed")
set(FOLVENDRIX_WEB_DIST ${CMAKE_BINARY_DIR}/web-dist)
set(FOLVENDRIX_WEB_STAMP ${CMAKE_BINARY_DIR}/web-dist.stamp)

file(GLOB_RECURSE FOLVENDRIX_WEB_SOURCES CONFIGURE_DEPENDS
  ${FOLVENDRIX_WEB_DIR}/shell/*
  ${FOLVENDRIX_WEB_DIR}/src/*
  ${FOLVENDRIX_WEB_DIR}/public/*
  ${FOLVENDRIX_WEB_DIR}/library/*
  ${FOLVENDRIX_WEB_DIR}/get_papers/*
  ${FOLVENDRIX_WEB_DIR}/connector_approval/*
  ${FOLVENDRIX_WEB_DIR}/workspace/*
  ${FOLVENDRIX_WEB_DIR}/extraction_safety_admin/*)
list(APPEND FOLVENDRIX_WEB_SOURCES
  ${FOLVENDRIX_WEB_DIR}/index.html
  ${FOLVENDRIX_WEB_DIR}/package.json
  ${FOLVENDRIX_WEB_DIR}/package-lock.json
  ${FOLVENDRIX_WEB_DIR}/vite.config.ts)
list(FILTER FOLVENDRIX_WEB_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")

if(NOT EXISTS ${FOLVENDRIX_WEB_DIR}/node_modules)
  message(FATAL_ERROR "web/node_modules is missing: run scripts/setup.sh first")
endif()

# Builds the web application into out_dir with the given NAME=VALUE settings in its
# environment (they override web/.env.production), touching stamp when done.
function(folvendrix_build_web out_dir stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E env ${ARGN}
            ${NPM_EXECUTABLE} run --silent build -- --outDir ${out_dir} --emptyOutDir --logLevel warn
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    WORKING_DIRECTORY ${FOLVENDRIX_WEB_DIR}
    DEPENDS ${FOLVENDRIX_WEB_SOURCES}
    COMMENT "Building the web application into ${out_dir}"
    VERBATIM)
endfunction()

# Settings every build passes: the payment provider's publishable key and dashboard host, and the contact page's
# form service and support address (the local stand-ins answer the form service themselves).
set(FOLVENDRIX_WEB_PAGE_ENV VITE_STRIPE_PUBLISHABLE_KEY=${FOLVENDRIX_STRIPE_PUBLISHABLE_KEY} VITE_SUPPORT_EMAIL=${FOLVENDRIX_SUPPORT_EMAIL}
  VITE_PAYMENT_DASHBOARD_HOST=${FOLVENDRIX_PAYMENT_DASHBOARD_HOST})
if(FOLVENDRIX_LOCAL_SERVICES)
  folvendrix_build_web(${FOLVENDRIX_WEB_DIST} ${FOLVENDRIX_WEB_STAMP} ${FOLVENDRIX_STANDIN_WEB_ENV} ${FOLVENDRIX_SCHOLARLY_WEB_ENV}
    ${FOLVENDRIX_WEB_PAGE_ENV} VITE_CONTACT_FORM_URL=${FOLVENDRIX_STANDIN_API}/__forms/contact)
else()
  # The hosts come from the build settings, so the page and the program name the same ones.
  folvendrix_build_web(${FOLVENDRIX_WEB_DIST} ${FOLVENDRIX_WEB_STAMP}
    VITE_API_BASE=https://${FOLVENDRIX_API_HOST} VITE_AUTH_DOMAIN=${FOLVENDRIX_IDENTITY_TENANT_HOST}
    ${FOLVENDRIX_SCHOLARLY_WEB_ENV} ${FOLVENDRIX_WEB_PAGE_ENV} VITE_CONTACT_FORM_URL=${FOLVENDRIX_CONTACT_FORM_URL})
endif()
add_custom_target(web_build DEPENDS ${FOLVENDRIX_WEB_STAMP})
