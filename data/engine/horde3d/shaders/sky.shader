[[PARAMETERS]]
// The skydome: a baked voxel shell in the zenith's colour with clouds inside (texture coordinates
// as the plain-colour voxel bodies carry them), drawn around the eye wherever it goes: a model unit
// is skyScale world units, so the dome stays inside the camera's far plane while its box, several
// times larger, keeps it from being culled anywhere along a track. Towards the horizon everything
// fades into the environment's fog colour, so the sky's blocks never show as steps. The pipelines
// draw the dome in its own context after the opaque geometry, so that only the pixels nothing else
// covers are shaded (its box holds the eye, so among the opaque geometry it would come first).
float4 skyScale = {0.15, 0.0, 0.0, 0.0};
float4 fogColor = {1.0, 1.0, 1.0, 0.0};

[[CONTEXTS]]
context SKY
{
	VertexShader = compile VS_SKY;
	PixelShader = compile FS_SKY;
}

[[VS_SKY]]
uniform mat4 viewProjMat;
uniform vec3 viewerPos;
uniform vec4 skyScale;
attribute vec3 vertPos;
attribute vec2 texCoords0;
attribute vec2 texCoords1;
varying vec3 color;
varying vec3 direction;

void main()
{
	vec2 data = texCoords0 - floor(texCoords0);
	color = vec3(data, texCoords1.x) * (256.0 / 255.0);
	direction = vertPos;
	gl_Position = viewProjMat * vec4(viewerPos + vertPos * skyScale.x, 1.0);
}

[[FS_SKY]]
precision highp float;
uniform vec4 fogColor;
varying vec3 color;
// The direction, not its height: the dome's faces are merged into large rectangles, across which
// the height would not interpolate as it falls off along the sphere.
varying vec3 direction;

void main()
{
	float clear = smoothstep(-0.02, 0.45, normalize(direction).y);
	gl_FragColor = vec4(mix(fogColor.rgb, color, clear), 1.0);
}
