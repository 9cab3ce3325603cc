# A small Sphinx project whose pages live in two subdirectories, built with
# the theme Sphinx uses when none is named. Nothing here may reach the
# network: no extensions at all, so no intersphinx inventories.
project = "Teapot"
author = "The Teapot Makers"
copyright = "2024, The Teapot Makers"
release = "1.2"
extensions = []
exclude_patterns = []
language = "en"
# Previous/next bars above and below each page, as well as in the sidebar.
html_theme_options = {"show_relbars": True}
html_last_updated_fmt = None
