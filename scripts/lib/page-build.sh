# Sourced by scripts (bash): build_page_if_stale rebuilds the page into dist/ when
# dist/ is missing or older than any file under page/. Run from the repository root.
build_page_if_stale() {
  local who="$1"
  if [ -f page/vite.config.ts ]; then
    if [ ! -f dist/index.html ] || [ -n "$(find page -type f -newer dist/index.html -print -quit)" ]; then
      echo "$who: building the page" >&2
      npm run build --silent
    fi
  elif [ -f dist/index.html ]; then
    echo "$who: no page sources (page/vite.config.ts); serving dist/ as it stands" >&2
  else
    echo "$who: no page to serve: neither page/vite.config.ts nor dist/index.html exists" >&2
    return 1
  fi
}
