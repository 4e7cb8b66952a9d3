# Release package.
