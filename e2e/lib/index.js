'use strict';
// The end-to-end harness: see e2e/README.md.

const { App, useApp, waitUntil, START_ADDRESS } = require('./app');
const { launchShippedApp } = require('./shipped');
const { webProcessesOf } = require('./processes');
const { getContext, BINARIES } = require('./context');
const { By, Key } = require('selenium-webdriver');

module.exports = { App, useApp, waitUntil, launchShippedApp, webProcessesOf, getContext, BINARIES, START_ADDRESS, By, Key };
