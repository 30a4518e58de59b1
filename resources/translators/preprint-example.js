{
	"translatorID": "a71e9b02-6c4d-4f18-8e3a-5b9d0c2f7e14",
	"label": "Example Preprint Server",
	"creator": "Folvendrix Desktop tests",
	"target": "^https?://preprints\\.example\\.net/abs/",
	"minVersion": "5.0",
	"maxVersion": "",
	"priority": 100,
	"displayOptions": {
		"exportNotes": false,
		"exportFileData": false
	},
	"configOptions": {"async": true, "hash": "b1c2"},
	"inRepository": true,
	"translatorType": 4,
	"browserSupport": "gcsibv",
	"lastUpdated": "2026-12-01 10:00:00"
}

function detectWeb(doc, url) {
	return /\/abs\/\d+/.test(url) ? 'preprint' : false;
}
